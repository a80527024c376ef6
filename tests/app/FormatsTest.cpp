/*
 * Drives the format fields on the settings tab, the btnAddF and BtnSaveK buttons and the
 * counterparty pick. It checks what lands in mt_formats.db, what is loaded back into the controls
 * and into formats::currentFormat(), and which messages or errors the scripted desktop collected.
 * storedRows reads one counterparty's rows from the local store, and exec seeds or removes rows
 * directly. Two tests also open their own SQLite connections to files of the working folder,
 * acting as another program: one holds an exclusive lock, the other checks that writes get through
 * while the program keeps a format and a look-up open.
 */
#include "AppFixture.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"

#include <QCheckBox>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

class Formats : public AppFixture {
protected:
    // Runs a statement in another program's connection to a file of the working folder, which does not
    // wait for locks; returns its error text, empty when it went through.
    QString writeFromOutside(const QString& file, const QString& statement) {
        // The connection name includes the file, so each file gets its own named connection.
        const QString connection = "outside " + file;
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            // With a busy timeout of 0, a locked file makes the statement fail at once instead of
            // waiting, so a lock shows up as error text.
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
            db.setDatabaseName(folder.file(file));
            if (!db.open())
                return db.lastError().text();
            QSqlQuery q(db);
            if (!q.exec(statement))
                error = q.lastError().text();
        }
        // The database handle and the query live in the inner block, so both are gone before the
        // named connection is removed.
        QSqlDatabase::removeDatabase(connection);
        return error;
    }

    const QString supplier = "ЗАО \"Хлебозавод №3\""; // NUMBER 2
    QLineEdit* field(const char* name) { return main<QLineEdit>(name); }
    QCheckBox* same() { return main<QCheckBox>("cb1sovpadaet"); }
    QStringList storedRows(const QString& kontrId, const QString& columns) {
        TQuery q("rows", Store::Local);
        // The id is pasted into the statement; every caller here passes a plain number.
        q.SQL.Add("select " + columns + " from mt_formats.db where FKontrID='" + kontrId + "'");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i)
                values << TField(&q, i).AsString();
            // Values are joined with '|', so empty columns show as adjacent bars, for example
            // "2|3||".
            rows << values.join('|');
        }
        return rows;
    }
};

TEST_F(Formats, ACounterpartyWithoutAFormatEmptiesTheFieldsAndAStoredOneRevealsTheStartTab) {
    field("edFunic")->setText("старое");
    pickCounterparty(supplier);
    EXPECT_EQ(KontrID, "2");
    // lbKontr shows the name followed by " ID " and the number 2, while lbKontr2 shows only the
    // name.
    EXPECT_EQ(main<QLabel>("lbKontr")->text(), supplier + " ID 2");
    EXPECT_EQ(main<QLabel>("lbKontr2")->text(), supplier);
    // The counterparty has no stored row, so the text typed earlier is cleared.
    EXPECT_TRUE(field("edFunic")->text().isEmpty());
    EXPECT_TRUE(main<QRadioButton>("rb1Shtrih")->isChecked());
    EXPECT_EQ(MatchField, "SCOD");
    EXPECT_FALSE(same()->isChecked());
    EXPECT_TRUE(main<QPushButton>("btnAddF")->isEnabled());
    EXPECT_FALSE(main<QPushButton>("BtnSaveK")->isEnabled());
    EXPECT_FALSE(startTabVisible());

    // Adding stores the row but leaves the buttons and the start tab until the next load.
    field("edFrow")->setText("5");
    main<QPushButton>("btnAddF")->click();
    // The columns are named only so that exactly one row is counted.
    EXPECT_EQ(storedRows("2", "Frow,Funic,FWho,FKP,FDF").size(), 1);
    EXPECT_TRUE(main<QPushButton>("btnAddF")->isEnabled());
    EXPECT_FALSE(startTabVisible());
    EXPECT_EQ(formats::currentFormat().Frow, "5"); // the new record is the current one

    // Only a fresh load of the stored row swaps the buttons and reveals the start tab.
    pickCounterparty(supplier);
    EXPECT_TRUE(startTabVisible());
    EXPECT_FALSE(main<QPushButton>("btnAddF")->isEnabled());
    EXPECT_TRUE(main<QPushButton>("BtnSaveK")->isEnabled());
    EXPECT_EQ(field("edFrow")->text(), "5");
}

TEST_F(Formats, AddingStoresEveryFieldAsTextWithTheFlagsOfTheControls) {
    pickCounterparty(supplier);
    // The row one "Добавить" stores; removed again, so that the next one is not refused as a second.
    auto added = [&] {
        main<QPushButton>("btnAddF")->click();
        const QStringList rows = storedRows(
            "2", "FKontrID,Frow,Funic,Fname,Fed,Fkolvo,Fsum,FTD,Fart,FWho,FKP,FCountry,FDF,FNameF,FRowF");
        exec(Store::Local, "delete from mt_formats.db");
        return rows;
    };
    field("edFrow")->setText("3");
    // After the id 2 and Frow 3, seven empty text columns follow (Funic to Fart), then FWho 0 and
    // FKP 0, and FCountry, FDF, FNameF and FRowF stay empty.
    EXPECT_EQ(added(), QStringList({"2|3||||||||0|0||||"}));
    main<QRadioButton>("rb1Art")->click(); // also checks "полностью совпадает с нашим"
    EXPECT_EQ(MatchField, "ARTICUL");
    field("edFname")->setText("Д'Артаньян");
    // The apostrophe is stored as typed, and FWho and FKP both become 1 once rb1Art is checked.
    EXPECT_EQ(added(), QStringList({"2|3||Д'Артаньян||||||1|1||||"}));
    main<QRadioButton>("rbDS")->click(); // first row becomes "1"
    // Choosing rbDS stores Frow 1, FWho 0 and FDF 1, while FKP keeps the 1 set by the check box.
    EXPECT_EQ(added(), QStringList({"2|1||Д'Артаньян||||||0|1||1||"}));
    EXPECT_EQ(MatchField, "ARTICUL");
    EXPECT_TRUE((*ui)->messages.isEmpty()) << (*ui)->messages.join("\n").toStdString();
    // The flags equal the last row's FWho 0 and FKP 1, while MatchField keeps ARTICUL.
    EXPECT_EQ(ArticleFlag, "0");
    EXPECT_EQ(SameIdFlag, "1");
}

TEST_F(Formats, AnEmptyFirstRowIsRefusedAndNothingIsWritten) {
    pickCounterparty(supplier);
    // Funic is filled but Frow is empty, so the add is refused.
    field("edFunic")->setText("B");
    main<QPushButton>("btnAddF")->click();
    EXPECT_EQ((*ui)->messages, QStringList({"Заполните поля!"}));
    EXPECT_TRUE(storedRows("2", "*").isEmpty());
    // The whole table is counted, not just counterparty 2, to show that nothing at all was
    // written.
    EXPECT_EQ(scalar(Store::Local, "select count(*) from mt_formats.db"), "0");
}

// A second row would never be loaded (the first one the engine returns is the format): a second
// "Добавить" is refused, stores nothing, and leaves "Сохранить" to change the one row.
TEST_F(Formats, ASecondAddIsRefusedAndSaveChangesTheOneRow) {
    pickCounterparty(supplier);
    field("edFrow")->setText("2");
    main<QPushButton>("btnAddF")->click();
    ASSERT_TRUE((*ui)->messages.isEmpty());
    field("edFunic")->setText("C");
    main<QPushButton>("btnAddF")->click();
    // The first row is unchanged: Frow 2 and an empty Funic.
    EXPECT_EQ(storedRows("2", "Frow,Funic"), QStringList({"2|"}));
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("«Сохранить»")) << (*ui)->messages[0].toStdString();
    EXPECT_FALSE(main<QPushButton>("btnAddF")->isEnabled());
    EXPECT_TRUE(main<QPushButton>("BtnSaveK")->isEnabled());
    EXPECT_EQ(field("edFunic")->text(), "C") << "what the clerk typed stays for saving";

    field("edFname")->setText("D");
    field("edFrow")->setText("4");
    main<QPushButton>("BtnSaveK")->click();
    // The save writes the fields as they now stand into the one row.
    EXPECT_EQ(storedRows("2", "Frow,Funic,Fname"), QStringList({"4|C|D"}));
    EXPECT_EQ(formats::currentFormat().Funic, "C");

    // A row another program stored meanwhile counts too.
    (*ui)->messages.clear();
    const QString other = "ООО \"Д'Артаньян и партнёры\""; // NUMBER 4
    pickCounterparty(other);
    // The row is inserted after the pick, so it was never loaded; the add is still refused,
    // leaving only 7|Z and one message.
    exec(Store::Local, "insert into mt_formats.db (FKontrID,Frow,Funic) values ('4','7','Z')");
    field("edFrow")->setText("3");
    main<QPushButton>("btnAddF")->click();
    EXPECT_EQ(storedRows("4", "Frow,Funic"), QStringList({"7|Z"}));
    EXPECT_EQ((*ui)->messages.size(), 1);
}

// Before this program refused a second row, two could be stored; "Сохранить" changes them both.
TEST_F(Formats, SaveUpdatesEveryRowOfTheCounterparty) {
    // Both rows are seeded directly, bypassing the add button's refusal.
    for (const char* row : {"('2','2','A')", "('2','3','B')"})
        exec(Store::Local, QString("insert into mt_formats.db (FKontrID,Frow,Funic) values ") + row);
    pickCounterparty(supplier);
    field("edFunic")->setText("C");
    field("edFname")->setText("D");
    field("edFrow")->setText("4");
    main<QPushButton>("BtnSaveK")->click();
    EXPECT_EQ(storedRows("2", "Frow,Funic,Fname"), QStringList({"4|C|D", "4|C|D"}));
    EXPECT_EQ(formats::currentFormat().Funic, "C");
    EXPECT_TRUE((*ui)->messages.isEmpty());
}

TEST_F(Formats, AHtmlFormatForcesTheFirstRowAndTheCheckBoxOnLoad) {
    // The row has Frow 7, FDF 1 and FKP 0, yet the load shows Frow 1 and a checked box.
    exec(Store::Local,
         "insert into mt_formats.db (FKontrID,Frow,Funic,Fname,Fed,Fkolvo,Fsum,FTD,Fart,FWho,FKP,"
         "FCountry,FDF,FNameF,FRowF) values ('2','7','A','B','C','D','E','F','G','1','0','H','1','I','9')");
    pickCounterparty(supplier);
    EXPECT_TRUE(main<QRadioButton>("rbDS")->isChecked());
    EXPECT_FALSE(main<QRadioButton>("rb1Art")->isChecked());
    EXPECT_EQ(field("edFrow")->text(), "1");
    EXPECT_TRUE(same()->isChecked());
    EXPECT_EQ(MatchField, "ARTICUL");
    EXPECT_EQ(field("edFTD")->text(), "F");
    EXPECT_EQ(field("edFCountry")->text(), "H");
    EXPECT_EQ(field("edNameF")->text(), "I");
    EXPECT_EQ(field("edRowF")->text(), "9");
    EXPECT_TRUE(startTabVisible());
}

// The customs fill's columns are typed on the settings tab, stored by "Добавить" and "Сохранить" with the
// other fields, and loaded back with them.
TEST_F(Formats, TheCustomsColumnsAreTypedStoredAndLoadedLikeTheOthers) {
    pickCounterparty(supplier);
    const char* const customsFields[] = {"edFTD", "edFCountry", "edNameF", "edRowF"};
    const auto typeInto = [&](const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) {
            // Each field is cleared before the keys go in, so the typed text replaces what it
            // held.
            field(customsFields[i])->clear();
            type(field(customsFields[i]), texts[i]); // a disabled field takes no keys
        }
    };
    const auto shown = [&] {
        QStringList texts;
        for (const char* name : customsFields)
            texts << field(name)->text();
        return texts;
    };
    field("edFrow")->setText("2");
    typeInto({"Ж", "K", "A", "4"});
    main<QPushButton>("btnAddF")->click();
    EXPECT_EQ(storedRows("2", "FTD,FCountry,FNameF,FRowF"), QStringList({"Ж|K|A|4"}));
    // Emptying the fields makes the values seen after the next pick come from the load alone.
    typeInto({"", "", "", ""});
    pickCounterparty(supplier);
    EXPECT_EQ(shown(), QStringList({"Ж", "K", "A", "4"}));

    typeInto({"F", "", "B", "10"});
    main<QPushButton>("BtnSaveK")->click();
    // The emptied FCountry is stored as an empty column.
    EXPECT_EQ(storedRows("2", "FTD,FCountry,FNameF,FRowF"), QStringList({"F||B|10"}));
    EXPECT_EQ(formats::currentFormat().FTD, "F");
    EXPECT_EQ(formats::currentFormat().FRowF, "10");
    EXPECT_TRUE((*ui)->messages.isEmpty()) << (*ui)->messages.join("\n").toStdString();
}

TEST_F(Formats, ClosingTheDialogWithoutAPickReloadsTheCounterpartyChosenBefore) {
    // Before any pick the look-up is for the empty counterparty.
    exec(Store::Local, "insert into mt_formats.db (FKontrID,Frow,Funic) values ('','3','Z')");
    // An empty action lets the dialog be closed without a pick, which loads the row with the empty
    // id.
    chooseCounterparty([] {});
    EXPECT_EQ(field("edFrow")->text(), "3");
    EXPECT_TRUE(KontrID.isEmpty());

    exec(Store::Local, "insert into mt_formats.db (FKontrID,Frow,Funic,FKP) values ('2','6','A','1')");
    pickCounterparty(supplier);
    field("edFunic")->setText("изменено");
    // Closing without a pick replaces the edit with the stored A, and FKP 1 checks the box.
    chooseCounterparty([] {});
    EXPECT_EQ(KontrID, "2");
    EXPECT_EQ(field("edFunic")->text(), "A");
    EXPECT_TRUE(same()->isChecked());
    EXPECT_EQ(main<QLabel>("lbKontr2")->text(), supplier);
}

TEST_F(Formats, ANameWithAnApostropheIsPickedAndItsFormatStored) {
    const QString name = "ООО \"Д'Артаньян и партнёры\"";
    pickCounterparty(name);
    ASSERT_EQ(KontrID, "4");
    field("edFrow")->setText("10");
    field("edFsum")->setText("'F");
    main<QPushButton>("btnAddF")->click();
    // After an add the save button stays disabled until the next load, so it is enabled here to
    // save the row just added.
    main<QPushButton>("BtnSaveK")->setEnabled(true);
    main<QPushButton>("BtnSaveK")->click();
    // Both the pick and the stored value keep their apostrophes, and no database error is raised.
    EXPECT_EQ(storedRows("4", "Frow,Fsum"), QStringList({"10|'F"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

TEST_F(Formats, AFormatForNoCounterpartyIsRefused) {
    // Closing without a pick enables the add button while KontrID stays empty.
    chooseCounterparty([] {}); // closed without a pick: "Добавить" is enabled
    ASSERT_TRUE(KontrID.isEmpty());
    field("edFrow")->setText("3");
    main<QPushButton>("btnAddF")->click();
    EXPECT_EQ((*ui)->messages, QStringList({"Выберите контрагента!"}));
    EXPECT_EQ(scalar(Store::Local, "select count(*) from mt_formats.db"), "0");
}

// While another program holds mt_formats.db, adding or saving fails and says so; the loaded format
// stays the current record.
TEST_F(Formats, AFailedAddOrSaveKeepsTheLoadedFormat) {
    pickCounterparty(supplier);
    field("edFrow")->setText("5");
    field("edFunic")->setText("A");
    // Adding and then picking again makes A/5 the loaded format, read back from the file.
    main<QPushButton>("btnAddF")->click();
    pickCounterparty(supplier);
    ASSERT_EQ(formats::currentFormat().Funic, "A");

    const QString connection = "other program";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", connection);
        other.setDatabaseName(folder.file("mt_formats.db"));
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // The exclusive transaction keeps the file locked until the ROLLBACK below, so every write
        // from the program fails.
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        field("edFunic")->setText("B");
        for (const char* button : {"BtnSaveK", "btnAddF"}) {
            SCOPED_TRACE(button);
            // Each button is enabled by hand, so both are tried whatever state the load gave them.
            main<QPushButton>(button)->setEnabled(true);
            main<QPushButton>(button)->click();
            ASSERT_EQ((*ui)->errors.size(), 1);
            // takeFirst empties the list again, so the next button's check counts only its own
            // error.
            const QString error = (*ui)->errors.takeFirst();
            // The message names the file by its native path.
            EXPECT_TRUE(error.contains(QStringLiteral("Файл базы данных %1 занят другой программой")
                                           .arg(QDir::toNativeSeparators(folder.file("mt_formats.db")))))
                << error.toStdString();
            EXPECT_TRUE(DM1->Qmt->Active());
            EXPECT_EQ(formats::currentFormat().Funic, "A");
            EXPECT_EQ(formats::currentFormat().Frow, "5");
        }
        // The lock is released before the connection is closed and removed.
        lock.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase(connection);
    // Nothing reached the file while it was locked.
    EXPECT_EQ(storedRows("2", "Frow,Funic"), QStringList({"5|A"}));
}

// The program shows a loaded format and has looked a line up in the catalog: the shop's own programs can
// still write to every file.
TEST_F(Formats, ALoadedFormatAndALookUpLockNoFile) {
    exec(Store::Local, "insert into mt_formats.db (FKontrID,Frow,Funic) values ('2','5','A')");
    pickCounterparty(supplier);
    ASSERT_EQ(formats::currentFormat().Frow, "5");
    // This leaves an mt37 query open on its first row.
    DM1->Qmt37->OpenStatement("select NUMBER, ARTICUL, NAME, SCOD from mt37 where NUMBER=1");
    ASSERT_FALSE(DM1->Qmt37->Eof());
    // Each outside write must succeed with no wait at all, given the busy timeout of 0; an empty
    // error text means it went through.
    EXPECT_EQ(writeFromOutside("tarmeko_mt_all.db", "update mt37 set NAME=NAME where NUMBER=1"), "");
    // Inside mt_formats.db and mt_analog.db the table is named db.
    EXPECT_EQ(writeFromOutside("mt_formats.db", "insert into db (FKontrID, Frow) values ('9', '1')"), "");
    EXPECT_EQ(writeFromOutside("mt_analog.db", "insert into db (AkontrID) values ('9')"), "");
    EXPECT_EQ(formats::currentFormat().Funic, "A");
}
