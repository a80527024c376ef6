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
// Rewrites every format row of the counterparty, then reloads them.
void saveFormat(const ImportFormat& format);

} // namespace formats
