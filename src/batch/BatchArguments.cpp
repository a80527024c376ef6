#include "batch/BatchArguments.h"

namespace {

bool isNumber(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

QString batchUsage() {
    return QStringLiteral(
        "Использование:\n"
        "  mtimport-batch analyse --counterparty N ФАЙЛ [--json]\n"
        "                 [--import --enterprise N --operator N [--direction in|out] [--names-from-file]]\n"
        "\n"
        "Запускается в рабочей папке программы (там, где mtimport.ini и локальные таблицы).\n"
        "  --counterparty N   номер контрагента (mt07.NUMBER), чей формат импорта читает файл\n"
        "  --json             результат в JSON вместо строк, разделённых табуляцией\n"
        "  --import           импортировать найденные строки одним документом\n"
        "  --enterprise N     наше предприятие (mt07.NUMBER), --operator N  оператор (mt19.NUMBER)\n"
        "  --direction in|out приход (по умолчанию) или расход\n"
        "  --names-from-file  переносить наименования поставщика в накладную\n"
        "Код завершения: 0 — готово, 1 — есть ненайденные строки, 2 — отказ или ошибка (текст в stderr).");
}

std::optional<BatchArguments> parseBatchArguments(const QStringList& arguments, QString& error) {
    BatchArguments parsed;
    if (arguments.isEmpty() || arguments.first() != QStringLiteral("analyse")) {
        error = QStringLiteral("Не указана команда analyse.");
        return std::nullopt;
    }
    bool directionGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto value = [&](QString& into) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("После %1 должно стоять значение.").arg(argument);
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (argument == QStringLiteral("--counterparty")) {
            if (!value(parsed.counterparty))
                return std::nullopt;
        } else if (argument == QStringLiteral("--enterprise")) {
            if (!value(parsed.enterprise))
                return std::nullopt;
        } else if (argument == QStringLiteral("--operator")) {
            if (!value(parsed.operatorId))
                return std::nullopt;
        } else if (argument == QStringLiteral("--direction")) {
            QString direction;
            if (!value(direction))
                return std::nullopt;
            if (direction != QStringLiteral("in") && direction != QStringLiteral("out")) {
                error = QStringLiteral("Направление --direction: in (приход) или out (расход), а не «%1».")
                            .arg(direction);
                return std::nullopt;
            }
            parsed.incoming = direction == QStringLiteral("in");
            directionGiven = true;
        } else if (argument == QStringLiteral("--json")) {
            parsed.json = true;
        } else if (argument == QStringLiteral("--import")) {
            parsed.import = true;
        } else if (argument == QStringLiteral("--names-from-file")) {
            parsed.namesFromFile = true;
        } else if (argument.startsWith(QStringLiteral("--"))) {
            error = QStringLiteral("Неизвестный параметр %1.").arg(argument);
            return std::nullopt;
        } else if (parsed.file.isEmpty()) {
            parsed.file = argument;
        } else {
            error = QStringLiteral("Указан лишний файл «%1»: анализируется один файл за раз.").arg(argument);
            return std::nullopt;
        }
    }
    if (parsed.file.isEmpty()) {
        error = QStringLiteral("Не указан файл накладной.");
        return std::nullopt;
    }
    if (!isNumber(parsed.counterparty)) {
        error = QStringLiteral("Укажите номер контрагента: --counterparty N.");
        return std::nullopt;
    }
    if (parsed.import) {
        if (!isNumber(parsed.enterprise) || !isNumber(parsed.operatorId)) {
            error = QStringLiteral("Для импорта укажите номера предприятия и оператора: --enterprise N "
                                   "--operator N.");
            return std::nullopt;
        }
    } else if (!parsed.enterprise.isEmpty() || !parsed.operatorId.isEmpty() || directionGiven ||
               parsed.namesFromFile) {
        error = QStringLiteral("--enterprise, --operator, --direction и --names-from-file нужны только "
                               "вместе с --import.");
        return std::nullopt;
    }
    return parsed;
}
