#pragma once

#include "TempFolder.h"
#include "engine/formats/ImportFormats.h"
#include "platform/database/Engine.h"
#include "support/ScriptedDesktop.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class QTableWidget;

// Texts as readable text in test messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

// The program's objects on a demo working folder (its accounting database on the road engine,
// RoadEngine.h), a scripted desktop, and a few goods of the test's own
// in the catalog (NUMBER 900001 onwards) so that cases do not depend on the demo data.
class AnalysisFixture : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<ScopedScriptedDesktop> ui;

    void SetUp() override;
    void TearDown() override;

    // A catalog row; unit 1 (the first unit of the demo data), VAT 20.
    static void addGoods(int number, const QString& article, const QString& name, const QString& barcode);
    // A correspondence of the current counterparty (KontrID).
    static void addAnalog(const QString& theirId, const QString& shopId);
    // Stores the format for KontrID and makes it the current import format record.
    static void useFormat(const ImportFormat& format);

public:
    // Makes the accounting database refuse a row, in the engine's own words: before event ("insert",
    // "update") on table, when condition (on NEW) holds, it raises message.
    static void addRefusingTrigger(const QString& name, const QString& event, const QString& table,
                                   const QString& condition, const QString& message);
    static void dropTrigger(const QString& name, const QString& table);
    // A format of the test invoices: first row 2, A identifier, B name, C unit, D quantity, E sum,
    // F customs, G country.
    static ImportFormat invoiceFormat(bool byArticle, bool throughAnalogs);

protected:
    static QString scalar(Store store, const QString& statement);

    // The lines of a result grid, each as its cells joined by "|".
    static QStringList gridLines(const QTableWidget* grid);
};
