/*
 * Builds the statements that read the counterparty's correspondences in mt_analog.db and the
 * catalog mt37, and runs the look-ups and the single write on the data module's shared queries
 * Qmtlocal_analog and Qmtm. Texts enter statements through sql::sqlText and numbers through
 * sql::sqlNumber, while a correspondence code goes through literalLikePattern. The analysis and
 * storeCorrespondence both use correspondenceStatement, so a stored correspondence is found by the
 * same look-up that checks for it. The look-ups read only the first row.
 */
#include "engine/correspondences/Correspondences.h"

#include "engine/data/DM1U.h"
#include "engine/text/InvoiceTexts.h"
#include "platform/database/Dialect.h"
#include "platform/database/Engine.h"
#include "platform/database/SqlValue.h"

QString correspondenceStatement(const QString& code, const QString& kontrId) {
    // The code is escaped for LIKE with the backslash named in the ESCAPE clause, so '%' and '_'
    // in it match only themselves.
    return QStringLiteral("select * from mt_analog.db where AidTOVkontr LIKE '") + literalLikePattern(code) +
           QStringLiteral("' ESCAPE '\\' and AkontrID LIKE '") + sql::sqlText(kontrId) + u'\'';
}

std::optional<QString> correspondingShopId(const QString& theirId, const QString& kontrId) {
    TQuery* analogs = DM1->Qmtlocal_analog;
    analogs->OpenStatement(correspondenceStatement(correspondenceCode(theirId), kontrId));
    const QString shopId = analogs->FieldByName(QStringLiteral("AidTOV")).AsString();
    // An empty AidTOV counts as no correspondence.
    if (shopId.isEmpty())
        return std::nullopt;
    return shopId;
}

bool storeCorrespondence(const QString& kontrId, const QString& theirId, const QString& ourId,
                         QString& existing) {
    // Stored as the analysis looks it up; the analysis reads only the first row, so a second one would
    // never be used.
    const QString code = correspondenceCode(theirId);
    // The check and the insert share one transaction on the local store; when a correspondence
    // exists, the function returns before the commit.
    Transaction write(Store::Local);
    TQuery* analogs = DM1->Qmtlocal_analog;
    analogs->OpenStatement(correspondenceStatement(code, kontrId));
    // Existence comes from IsEmpty, not from existing, so a stored row with an empty AidTOV still
    // blocks a second insert.
    const bool exists = !analogs->IsEmpty();
    existing = analogs->FieldByName(QStringLiteral("AidTOV")).AsString();
    analogs->Close();
    if (exists)
        return false;
    analogs->ExecStatement(
        QStringLiteral("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('") +
        sql::sqlText(kontrId) + QStringLiteral("','") + sql::sqlText(code) + QStringLiteral("','") +
        sql::sqlText(ourId) + QStringLiteral("')"));
    write.commit();
    return true;
}

QString pickerSearchStatement(const QString& column, const QString& text, const QString& kind) {
    // Letter case aside, on every engine (the server's own LIKE tells "М" from "м").
    QString statement = QStringLiteral("select NUMBER, ") + column +
                        QStringLiteral(" ,NAME from mt37 where ") +
                        dialect::containsText(Store::Accounting, QStringLiteral("NAME"), text) +
                        QStringLiteral(" and CLOSE<1");
    // The kind passes through sql::sqlNumber, which refuses a text that is not a number.
    if (!kind.isEmpty())
        statement += QStringLiteral(" and TVID=") + sql::sqlNumber(kind);
    return statement;
}

QString pickerOpenGoodsStatement(const QString& column) {
    return QStringLiteral("select NUMBER, ") + column + QStringLiteral(" ,NAME from mt37 where CLOSE<1");
}

QString pickerKindStatement(const QString& column, const QString& kindNumber) {
    return QStringLiteral("select NUMBER, ") + column + QStringLiteral(",NAME from mt37 where TVID=") +
           sql::sqlNumber(kindNumber);
}

QString goodsKindNumber(const QString& kindName) {
    TQuery* kind = DM1->Qmtm;
    kind->OpenStatement(QStringLiteral("select NUMBER from mt39 where NAME='") + sql::sqlText(kindName) +
                        u'\'');
    // The name must match exactly; when several kinds share it, the first row's NUMBER is used.
    const QString number = kind->FieldByName(QStringLiteral("NUMBER")).AsString();
    kind->Close();
    return number;
}

std::optional<QString> currentGoodsIdentifier(qint64 number, const QString& column) {
    TQuery* check = DM1->Qmtm;
    check->OpenStatement(QStringLiteral("select ") + column + QStringLiteral(" from mt37 where NUMBER=?"),
                         {number});
    // This tells goods that are gone (nothing) apart from goods that are present but whose
    // identifier is empty (an empty text).
    const bool exists = !check->IsEmpty();
    const QString identifier = check->FieldByName(column).AsString();
    check->Close();
    if (!exists)
        return std::nullopt;
    return identifier;
}
