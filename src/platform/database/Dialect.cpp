#include "platform/database/Dialect.h"

#include "platform/database/EngineError.h"
#include "platform/database/EngineInternal.h"
#include "platform/database/SqlValue.h"

#include <QSqlQuery>

namespace {

// How the server folds letter case: the collation lower() runs under ("" for the database's own).
struct ServerCaseFolding {
    bool folds = true;
    QString collation;
};

ServerCaseFolding& serverFolding() {
    static ServerCaseFolding folding;
    return folding;
}

// A sample with "Ё", whose lower case lies outside the basic Cyrillic block, and a plain word.
const QString kProbeUpper = QStringLiteral("ЁЛКА МОЛОКО");
const QString kProbeLower = QStringLiteral("ёлка молоко");

bool lowerFolds(QSqlDatabase& db, const QString& collate) {
    QSqlQuery q(db);
    const QString statement =
        QStringLiteral("SELECT lower('%1'%2) = '%3'")
            .arg(kProbeUpper, collate.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + collate,
                 kProbeLower);
    return q.exec(statement) && q.next() && q.value(0).toBool();
}

QString collateClause() {
    const QString& c = serverFolding().collation;
    return c.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + c;
}

} // namespace

namespace engine {

bool detectServerDialect(QSqlDatabase& db) {
    ServerCaseFolding folding;
    // The database's own character type folds Cyrillic when it is a UTF-8 locale; in the "C" locale
    // only ASCII, and then the server's ICU collation (built into Debian's server) still can.
    if (!lowerFolds(db, {})) {
        const QString icu = QStringLiteral("\"und-x-icu\"");
        if (lowerFolds(db, icu))
            folding.collation = icu;
        else
            folding.folds = false;
    }
    serverFolding() = folding;
    return folding.folds;
}

} // namespace engine

namespace dialect {

QString containsText(Store store, const QString& column, const QString& text) {
    const QString pattern = u'\'' + QStringLiteral("%") + sql::sqlText(text) + QStringLiteral("%'");
    if (engine::isSqlite(store) || !serverFolding().folds)
        return column + QStringLiteral(" LIKE ") + pattern;
    const QString collate = collateClause();
    return QStringLiteral("lower(%1%2) LIKE lower(%3%2)").arg(column, collate, pattern);
}

bool foldsCase(Store store) {
    return engine::isSqlite(store) || serverFolding().folds;
}

QString noCaseFoldingMessage(const QString& database) {
    return QStringLiteral(
               "Сервер базы данных %1 не умеет сравнивать русские буквы без учёта регистра (у базы данных "
               "нет подходящей локали). Поиск товара по названию в окне «Аналоги» будет различать "
               "заглавные и строчные буквы: вводите часть названия так, как она записана в каталоге "
               "(например, «Молоко»). Чтобы это исправить, администратору сервера нужно создать базу "
               "данных в кодировке UTF8 с локалью ru_RU.UTF-8.")
        .arg(database);
}

std::optional<Comparison> catalogIdentifier(const QString& column, const QString& value) {
    if (column.compare(QStringLiteral("SCOD"), Qt::CaseInsensitive) != 0)
        return Comparison{QStringLiteral("=?"), {value}};
    QString number;
    try {
        number = sql::sqlNumber(value);
    } catch (const EngineError&) {
        return std::nullopt;
    }
    // An integer is bound (one prepared statement for every line); another number stays written in,
    // where both engines compare it with the column as a number.
    if (const std::optional<qint64> integer = sql::integerValue(number))
        return Comparison{QStringLiteral("=?"), {*integer}};
    return Comparison{u'=' + number, {}};
}

} // namespace dialect
