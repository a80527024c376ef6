/*
 * Keeps the import formats in the local table mt_formats.db through the data module's query Qmt.
 * Loading opens Qmt on one counterparty's rows, and currentFormat reads the fifteen columns of its
 * current record. Each write runs in a separate short-lived query and then reloads Qmt, so the
 * current record shows what was stored. Every value goes into a statement through sqlText between
 * single quotes.
 */
#include "engine/formats/ImportFormats.h"

#include "engine/data/DM1U.h"
#include "platform/database/Engine.h"
#include "platform/database/SqlValue.h"
#include "platform/errors/AppError.h"

using sql::sqlText;

namespace formats {

void loadFormat(const QString& kontrId) {
    DM1->Qmt->OpenStatement("select * from mt_formats.db where FkontrID='" + sqlText(kontrId) + "'");
}

ImportFormat currentFormat() {
    TQuery* q = DM1->Qmt;
    auto text = [q](const char* column) {
        // When Qmt is not open, every text is a null QString, so reading before any load gives an
        // all-empty format.
        return q->Active() ? q->FieldByName(column).AsString() : QString();
    };
    // The texts are matched to the struct by position, so this order must follow the member order
    // of ImportFormat.
    return {text("FKontrID"), text("Frow"),     text("Funic"), text("Fname"),  text("Fed"),
            text("Fkolvo"),   text("Fsum"),     text("FTD"),   text("Fart"),   text("FWho"),
            text("FKP"),      text("FCountry"), text("FDF"),   text("FNameF"), text("FRowF")};
}

namespace {

// The write runs in a query of its own: Qmt keeps the current record until the write has succeeded, so a
// failed write (a locked file) leaves the loaded format as it was.
void write(const QString& statement) {
    TQuery(QStringLiteral("QmtWrite"), Store::Local).ExecStatement(statement);
}

QString quotedValues(const ImportFormat& f) {
    // The positions must match the column list in kInsertInto.
    const QStringList values{f.FKontrID, f.Frow, f.Funic, f.Fname,    f.Fed, f.Fkolvo, f.Fsum, f.FTD,
                             f.Fart,     f.FWho, f.FKP,   f.FCountry, f.FDF, f.FNameF, f.FRowF};
    QStringList quoted;
    for (const QString& v : values)
        quoted << sqlText(v);
    // Each value is wrapped in quotes and joined with commas, for example "7", "2", … becomes
    // '7','2',….
    return "'" + quoted.join("','") + "'";
}

// The trailing space lets either "values (…)" or "select …" follow.
const QString kInsertInto =
    "insert into mt_formats.db (FKontrID,Frow,Funic,Fname,Fed,Fkolvo,Fsum,FTD,Fart,FWho,"
    "FKP,FCountry,FDF,FNameF,FRowF) ";

QString insertStatement(const ImportFormat& f) {
    return kInsertInto + "values (" + quotedValues(f) + ")";
}

} // namespace

bool formatLoaded() {
    return DM1->Qmt->Active() && !DM1->Qmt->IsEmpty();
}

void addFormat(const ImportFormat& f) {
    write(insertStatement(f));
    loadFormat(f.FKontrID);
}

bool addFirstFormat(const ImportFormat& f) {
    // The check and the insert are one statement: no other program can add the row in between, and
    // only mt_formats.db is locked, for that statement alone.
    TQuery q(QStringLiteral("QmtWrite"), Store::Local);
    // The select yields one row when the counterparty has no format and none otherwise, so the
    // insert adds one row or nothing.
    q.ExecStatement(kInsertInto + "select " + quotedValues(f) +
                    " where not exists (select 1 from mt_formats.db where FkontrID='" + sqlText(f.FKontrID) +
                    "')");
    // Run on q right after the insert, so it counts that insert: 1 when the row went in, 0 when a
    // row already existed.
    q.OpenStatement(QStringLiteral("select changes() as N"));
    const bool added = q.FieldByName(QStringLiteral("N")).AsInteger() > 0;
    q.Close();
    // When nothing was added, Qmt keeps whatever it held before.
    if (added)
        loadFormat(f.FKontrID);
    return added;
}

void saveFormat(const ImportFormat& f) {
    // The where clause matches every row of the counterparty; FKontrID itself is never changed.
    write("update mt_formats.db set Frow='" + sqlText(f.Frow) + "', Funic='" + sqlText(f.Funic) +
          "' , Fname='" + sqlText(f.Fname) + "', Fed='" + sqlText(f.Fed) + "', Fkolvo='" + sqlText(f.Fkolvo) +
          "', Fsum='" + sqlText(f.Fsum) + "', FTD='" + sqlText(f.FTD) + "', Fart='" + sqlText(f.Fart) +
          "', FWho='" + sqlText(f.FWho) + "', FKP='" + sqlText(f.FKP) + "', FCountry='" +
          sqlText(f.FCountry) + "', FDF='" + sqlText(f.FDF) + "', FNameF='" + sqlText(f.FNameF) +
          "', FRowF='" + sqlText(f.FRowF) + "' where FkontrID='" + sqlText(f.FKontrID) + "'");
    loadFormat(f.FKontrID);
}

QString matchFieldOf(const ImportFormat& format) {
    // Only the exact text "1" selects ARTICUL; "0", an empty text or " 1" all give SCOD.
    return format.FWho == QStringLiteral("1") ? QStringLiteral("ARTICUL") : QStringLiteral("SCOD");
}

const QString& checkedMatchField(const QString& field) {
    // The comparison is exact and case-sensitive, so "articul" raises. The same reference is
    // returned, so the caller's string must outlive its use.
    if (field != QStringLiteral("ARTICUL") && field != QStringLiteral("SCOD"))
        throw AppError(
            QStringLiteral("Не выбран вид идентификатора (Артикул или Штрих-Код) в настройках формата."));
    return field;
}

} // namespace formats
