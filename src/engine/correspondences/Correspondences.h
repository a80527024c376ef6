#pragma once

#include <QString>
#include <optional>

// The counterparty's correspondences (mt_analog.db: its identifier → the shop's identifier) and the
// statements that find goods for them: one place for the analysis and the picker.

// The statement that finds the counterparty's correspondences of a code (made by correspondenceCode);
// the first row is the one the analysis uses. Letter case does not count; "%" and "_" are literal.
QString correspondenceStatement(const QString& code, const QString& kontrId);

// The shop's identifier the counterparty's identifier corresponds to (the first correspondence), or
// nothing when there is none.
std::optional<QString> correspondingShopId(const QString& theirId, const QString& kontrId);

// Stores the correspondence unless the counterparty has one for this identifier already (then false,
// with that one's shop identifier in existing). The check and the insert are one short write, so no other
// program adds the same correspondence in between; nothing waits for the clerk inside it.
bool storeCorrespondence(const QString& kontrId, const QString& theirId, const QString& ourId,
                         QString& existing);

// The picker's name search: the open goods (CLOSE<1) whose NAME contains the text anywhere (a LIKE, so
// '%' and '_' in the text are wildcards), within the kind when one is given. It has no order of its own:
// the picker lists its rows in NUMBER order (kPickerOrder), through the statement or the index of names.
QString pickerSearchStatement(const QString& column, const QString& text, const QString& kind = {});
inline const QString kPickerOrder = QStringLiteral(" ORDER BY NUMBER");

// The open goods of the catalog, for the picker's pages of goods picked by number (its suggestions).
QString pickerOpenGoodsStatement(const QString& column);
// The goods of a kind (mt39.NUMBER), for "По виду".
QString pickerKindStatement(const QString& column, const QString& kindNumber);
// NUMBER of the goods kind of this name; empty when there is none.
QString goodsKindNumber(const QString& kindName);
// The identifier (column) of catalog goods NUMBER as the catalog holds it now; nothing when the goods are
// gone.
std::optional<QString> currentGoodsIdentifier(qint64 number, const QString& column);
