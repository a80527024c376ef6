/*
 * Turns the mtimport-init arguments into an InitArguments in a single pass. Each option sets
 * fields of options, value options consume the next argument, and the one argument without a dash
 * is the folder. Checks that involve several options run after the loop, so the order of options
 * on the line does not matter. Every error is a UsageError whose Russian text names the bad
 * argument. initUsage fills the help text from the shared file names and the goods limits.
 */
#include "InitArguments.h"

namespace {

// The extra checks reject text with surrounding spaces or a leading plus even where toInt would
// take it, so "12" passes while " 12" and "+12" fail.
int parseGoodsCount(const QString& text) {
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 0 || count > kMaxDemoGoodsCount || text.trimmed() != text || text.startsWith(u'+'))
        throw UsageError(QStringLiteral("число товаров должно быть целым от 0 до %1, а не «%2»")
                             .arg(kMaxDemoGoodsCount)
                             .arg(text));
    return count;
}

// The record is made by whichever server option comes first, with driver QPSQL and an empty
// database, so --host, --port or --user before --server still fill the same record. The empty
// database is what the check after the loop detects.
AliasSettings& serverSettings(InitArguments& parsed) {
    if (!parsed.options.server) {
        parsed.options.server = AliasSettings{};
        parsed.options.server->driver = QStringLiteral("QPSQL");
        parsed.options.server->database.clear();
    }
    return *parsed.options.server;
}

} // namespace

InitArguments parseInitArguments(const QStringList& arguments) {
    InitArguments parsed;
    bool folderGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            parsed.helpRequested = true;
        } else if (argument == QStringLiteral("--demo")) {
            parsed.options.demo = true;
        } else if (argument == QStringLiteral("--goods")) {
            // A missing value is refused. --goods also turns demo on, so "--goods 50" alone means
            // demonstration data with 50 goods.
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("после --goods нужно указать число товаров"));
            parsed.options.demo = true;
            parsed.options.goodsCount = parseGoodsCount(arguments[++i]);
        } else if (argument == QStringLiteral("--server") || argument == QStringLiteral("--host") ||
                   argument == QStringLiteral("--port") || argument == QStringLiteral("--user")) {
            // An empty next argument counts as a missing value.
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty())
                throw UsageError(QStringLiteral("после %1 нужно указать значение").arg(argument));
            const QString value = arguments[++i];
            AliasSettings& server = serverSettings(parsed);
            if (argument == QStringLiteral("--server")) {
                server.database = value;
            } else if (argument == QStringLiteral("--host")) {
                server.host = value;
            } else if (argument == QStringLiteral("--user")) {
                server.user = value;
            } else {
                bool ok = false;
                server.port = value.toInt(&ok);
                // A number outside 1..65535 is refused just like text that is not a number.
                if (!ok || server.port < 1 || server.port > 65535)
                    throw UsageError(
                        QStringLiteral("порт должен быть числом от 1 до 65535, а не «%1»").arg(value));
            }
        } else if (argument.startsWith(u'-') && argument != QStringLiteral("-")) {
            // Any text starting with a dash other than a lone "-" is an unknown option; a lone "-"
            // falls through and may become the folder name.
            throw UsageError(QStringLiteral("неизвестный параметр «%1»").arg(argument));
        } else if (folderGiven) {
            // Only one folder is accepted; a second such argument fails even if it repeats the
            // first.
            throw UsageError(QStringLiteral("лишний аргумент «%1»: папка уже указана").arg(argument));
        } else if (argument.isEmpty()) {
            throw UsageError(QStringLiteral("имя папки пустое"));
        } else {
            parsed.folder = argument;
            folderGiven = true;
        }
    }
    // Demonstration invoices are written exactly when demonstration data is requested, whether by
    // --demo or by --goods.
    parsed.options.invoices = parsed.options.demo;
    // Host, port or user without --server leave the database empty, and that is refused here.
    if (parsed.options.server && parsed.options.server->database.isEmpty())
        throw UsageError(QStringLiteral("--host, --port и --user относятся к серверу: укажите и базу данных "
                                        "(--server ИМЯ)"));
    // A help request alone needs no folder; any other command line must name one.
    if (!folderGiven && !parsed.helpRequested)
        throw UsageError(QStringLiteral("не указана папка"));
    return parsed;
}

// The placeholders are filled in order: %1 to %3 by the three file names in one arg call, %4 by
// the default goods count, %5 by the maximum and %6 by the engine's config file name.
QString initUsage() {
    return QStringLiteral(
               "Использование: mtimport-init ПАПКА [--demo] [--goods N] [--server БАЗА [--host ХОСТ] "
               "[--port ПОРТ] [--user ИМЯ]]\n"
               "Создаёт в ПАПКЕ пустые локальные таблицы %1 и %2.\n"
               "  --demo      создать также учётную базу %3 с демонстрационными данными (%4 товаров)\n"
               "              и демонстрационные накладные трёх поставщиков с их форматами\n"
               "  --goods N   то же, что --demo, но с каталогом из N товаров (от 0 до %5)\n"
               "  --server БАЗА  учётная база — база данных PostgreSQL с этим именем: записать для неё\n"
               "              %6 (без пароля: программа спросит его при запуске); с --demo или --goods\n"
               "              загрузить в неё демонстрационные таблицы и данные (таблиц в ней ещё не должно\n"
               "              быть); пароль берётся из переменной окружения PGPASSWORD\n"
               "  --host, --port, --user  сервер (имя хоста или папка его сокета), порт, имя пользователя\n"
               "  -h, --help  показать эту справку\n"
               "Существующие файлы не перезаписываются.\n")
        .arg(kFormatsFileName, kAnalogFileName, kAccountingFileName)
        .arg(kDefaultDemoGoodsCount)
        .arg(kMaxDemoGoodsCount)
        .arg(Engine::kConfigFile);
}
