/*
 * Checks application startup. With an empty folder, createApplicationObjects must fail with
 * exactly one error naming the missing database, leave MainFm and DM1 null and write nothing into
 * the folder. Through AppFixture, the test checks the main window and data module as a fresh start
 * leaves them. It then checks analogBelongsTo against a table of cases and against the filtered
 * TmtAnalog table, whose filter reads the global KontrID.
 */
#include "gui/shell/Startup.h"
#include "AppFixture.h"
#include "engine/data/SelectionValues.h"

TEST(StartupWithoutDatabase, AMissingDatabaseIsReportedAndNothingIsCreated) {
    TempFolder empty;
    ScopedScriptedDesktop ui;
    // The scripted desktop records error messages in ui->errors instead of showing them, so the
    // test can count and read them.
    EXPECT_FALSE(createApplicationObjects(empty.path()));
    ASSERT_EQ(ui->errors.size(), 1);
    EXPECT_TRUE(ui->errors[0].contains("tarmeko_mt_all.db")) << ui->errors[0].toStdString();
    EXPECT_EQ(MainFm, nullptr);
    EXPECT_EQ(DM1, nullptr);
    // An empty folder afterwards shows that the failed start created no database or other file.
    EXPECT_TRUE(empty.entries().isEmpty());
}

using Startup = AppFixture;

TEST_F(Startup, TheMainWindowAndTheDataModuleStartAsDescribed) {
    EXPECT_EQ(MainFm->windowTitle(), "Утилита импорта v 0.1b");
    EXPECT_TRUE(DM1->Tmt34->Active());
    EXPECT_TRUE(DM1->Tmt35->Active());
    // TmtAnalog stays closed after startup; the filter test below opens it itself.
    EXPECT_FALSE(DM1->TmtAnalog->Active());
    EXPECT_EQ(DM1->Qmt->SQL.Text(), "select * from mt_formats.db");
    EXPECT_EQ(DM1->Qmt37->SQL.Text(), "select NUMBER,ARTICUL,NAME,SCOD from mt37");
    EXPECT_EQ(DM1->Qmtlocal_analog->SQL.Text(), "select * from mt_analog.db");

    auto* pc = main<QTabWidget>("PC1");
    EXPECT_EQ(pc->currentWidget(), main<QWidget>("Tb2"));
    EXPECT_FALSE(startTabVisible());
    EXPECT_EQ(pc->tabText(pc->indexOf(main<QWidget>("Tb1"))), "Начальное заполнение");
    EXPECT_FALSE(main<QComboBox>("predpr")->isEnabled());
    EXPECT_EQ(main<QComboBox>("predpr")->currentText(), "Выберите предприятие....");
    EXPECT_EQ(main<QComboBox>("operator")->currentText(), "Выберите оператора...");
    EXPECT_TRUE(main<QRadioButton>("rbPOSTUPL")->isChecked());
    EXPECT_TRUE(main<QRadioButton>("rb1Shtrih")->isChecked());
    EXPECT_FALSE(main<QPushButton>("btnAddF")->isEnabled());
    // The customs fill's columns are set on the settings tab like the others.
    for (const char* name : {"edFTD", "edFCountry", "edNameF", "edRowF"}) {
        EXPECT_TRUE(main<QLineEdit>(name)->isEnabled()) << name;
        EXPECT_FALSE(main<QLineEdit>(name)->isHidden()) << name;
    }
    EXPECT_TRUE(KontrID.isEmpty() && MatchField.isEmpty() && SourceFile.isEmpty());
}

// The first argument is the row's AkontrID and the second is KontrID. A row is accepted when it
// begins with KontrID, compared without regard to case, Cyrillic included. So "112" fails for
// "12", an empty KontrID accepts any row, and an empty row fails for a non-empty KontrID.
TEST_F(Startup, TheCorrespondenceFilterIsACaseInsensitivePrefixTest) {
    const struct {
        const char* kontrId;
        const char* row;
        bool accepted;
    } cases[] = {
        {"7", "7", true},     {"7", "70", true},   {"7", "711", true},   {"7", "1", false},
        {"12", "12", true},   {"12", "120", true}, {"12", "1234", true}, {"12", "1", false},
        {"12", "112", false}, {"", "5", true},     {"ab", "AB1", true},  {"аб", "АБВ", true},
        {"12", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analogBelongsTo(c.row, c.kontrId), c.accepted) << c.kontrId << " / " << c.row;

    // Four analog rows whose ids start with "7" or "1". They show that "711" counts under "7" and
    // not under "1".
    for (const char* k : {"7", "70", "1", "711"})
        exec(Store::Local,
             QString("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('%1','x','1')").arg(k));
    TTable* t = DM1->TmtAnalog;
    auto shown = [t] {
        QStringList ids;
        for (t->First(); !t->Eof(); t->Next())
            ids << t->FieldByName("AkontrID").AsString();
        return ids;
    };
    KontrID = "7";
    t->Open();
    // Turning the filter off and on again after KontrID changes makes the table apply the filter
    // with the new value.
    t->SetFiltered(false);
    t->SetFiltered(true);
    EXPECT_EQ(shown(), QStringList({"7", "70", "711"}));
    KontrID = "1";
    t->SetFiltered(false);
    t->SetFiltered(true);
    // Only "1" passes for KontrID "1". "711" begins with 7, and the other ids begin with 7 as
    // well.
    EXPECT_EQ(shown(), QStringList({"1"}));
    t->Close();
}
