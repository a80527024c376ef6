#include "InitArguments.h"

namespace {

int parseGoodsCount(const QString& text) {
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 0 || count > kMaxDemoGoodsCount || text.trimmed() != text || text.startsWith(u'+'))
        throw UsageError(QStringLiteral("число товаров должно быть целым от 0 до %1, а не «%2»")
                             .arg(kMaxDemoGoodsCount)
                             .arg(text));
    return count;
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
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("после --goods нужно указать число товаров"));
            parsed.options.demo = true;
            parsed.options.goodsCount = parseGoodsCount(arguments[++i]);
        } else if (argument.startsWith(u'-') && argument != QStringLiteral("-")) {
            throw UsageError(QStringLiteral("неизвестный параметр «%1»").arg(argument));
        } else if (folderGiven) {
            throw UsageError(QStringLiteral("лишний аргумент «%1»: папка уже указана").arg(argument));
        } else if (argument.isEmpty()) {
            throw UsageError(QStringLiteral("имя папки пустое"));
        } else {
            parsed.folder = argument;
            folderGiven = true;
        }
    }
    parsed.options.invoices = parsed.options.demo;
    if (!folderGiven && !parsed.helpRequested)
        throw UsageError(QStringLiteral("не указана папка"));
    return parsed;
}

QString initUsage() {
    return QStringLiteral(
               "Использование: mtimport-init ПАПКА [--demo] [--goods N]\n"
               "Создаёт в ПАПКЕ пустые локальные таблицы %1 и %2.\n"
               "  --demo      создать также учётную базу %3 с демонстрационными данными (%4 товаров)\n"
               "              и демонстрационные накладные трёх поставщиков с их форматами\n"
               "  --goods N   то же, что --demo, но с каталогом из N товаров (от 0 до %5)\n"
               "  -h, --help  показать эту справку\n"
               "Существующие файлы не перезаписываются.\n")
        .arg(kFormatsFileName, kAnalogFileName, kAccountingFileName)
        .arg(kDefaultDemoGoodsCount)
        .arg(kMaxDemoGoodsCount);
}
