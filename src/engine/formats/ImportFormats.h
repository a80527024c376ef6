#pragma once

#include <QString>

// One counterparty's import format: the row of mt_formats.db, fifteen texts. Column settings are
// spreadsheet column letters; flags are "1" and "0".
struct ImportFormat {
    QString FKontrID, Frow, Funic, Fname, Fed, Fkolvo, Fsum, FTD, Fart, FWho, FKP, FCountry, FDF, FNameF,
        FRowF;
};

// The import format store. Every operation leaves the data module's format query Qmt open on the
// counterparty's format rows: its first row is the current import format record the later windows read.
namespace formats {

// Opens the counterparty's formats; the current record is the first row, if any.
void loadFormat(const QString& kontrId);
// The current import format record (empty texts when there is none).
ImportFormat currentFormat();
// Stores a new format row, then reloads the counterparty's formats. A failed write leaves the current
// record as it was.
void addFormat(const ImportFormat& format);
// Stores the format unless the counterparty has a format row already: then false and nothing is
// written (a second row would never be loaded: the first one the engine returns is the current record).
// The check and the insert are one short write, so no other program adds a row in between.
bool addFirstFormat(const ImportFormat& format);
// The catalog column of the counterparty's identifiers (MatchField): "ARTICUL" when the format says they
// are articles (FWho "1"), else "SCOD".
QString matchFieldOf(const ImportFormat& format);
// "ARTICUL" or "SCOD" as given: it stands bare in statements, so any other text raises AppError.
const QString& checkedMatchField(const QString& field);
// True when a format is loaded (the current record is a stored row).
bool formatLoaded();
// Rewrites every format row of the counterparty, then reloads them.
void saveFormat(const ImportFormat& format);

} // namespace formats
