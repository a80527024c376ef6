#pragma once

#include "InvoiceFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// The demonstration invoice in the format most suppliers send today, Office Open XML (.xlsx): a sole
// trader's goods by the catalog's own articles, matched directly; one article the catalog does not know.
// Written with the other demonstration invoices, its import format beside theirs.

inline const QString kDemoXlsxInvoice = QStringLiteral("накладная-сидоров.xlsx");

// Its counterparty (mt07.NUMBER): "ИП Сидоров А.В.".
inline const QString kDemoXlsxSupplier = QStringLiteral("3");

// Its row of mt_formats.db, the fifteen texts in the table's column order (FKontrID ... FRowF).
QStringList demoXlsxFormatRow();

// Its sheet rows, the column headings first.
QList<SheetRow> demoXlsxRows();
