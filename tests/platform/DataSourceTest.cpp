#include "platform/database/DataSource.h"
#include "DatabaseFixture.h"
#include "support/ScriptedDesktop.h"
#include "OtherProgram.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>

using DataSource = DatabaseFixture;

TEST_F(DataSource, AGridModelShowsAQueryAndFetchesAsItScrolls) {
    run(Store::Accounting, "create table big (N INTEGER, NAME TEXT, PRICE DOUBLE)");
    {
        Transaction tx(Store::Accounting);
        for (int i = 1; i <= 1000; ++i)
            run(Store::Accounting, QStringLiteral("insert into big values (%1, 'Товар %1', %1.5)").arg(i));
        tx.commit();
    }
    TQuery q("Qmt37", Store::Accounting, "select N, NAME, PRICE from big order by N");
    TDataSource model(&q);
    model.setColumns({"N", "PRICE", "NAME"}, {"Внутр. №", "Цена"});
    EXPECT_EQ(model.rowCount(), 0);
    q.Open();
    EXPECT_GT(model.rowCount(), 0);
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Внутр. №");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(model.data(model.index(999, 2)).toString(), "Товар 1000");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1,5");
    // Reading a row for the grid does not move the dataset.
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);
    model.setColumnField(1, "NAME");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Товар 2");
    q.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSource, EditingAFilteredTableThroughTheModelPostsTheRow) {
    ScopedScriptedDesktop ui;
    for (const char* k : {"12", "112", "123"})
        run(Store::Local,
            QStringLiteral("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('%1','x','y')")
                .arg(k));
    TTable t("TmtAnalog", Store::Local, "mt_analog.db",
             {{"Aid", FieldType::AutoInc, 0, false},
              {"AkontrID", FieldType::String, 10, false},
              {"AidTOVkontr", FieldType::String, 255, false},
              {"AidTOV", FieldType::String, 255, false}});
    t.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("AkontrID").AsString().startsWith("12");
    };
    TDataSource model(&t);
    auto fetchAll = [&model] { // as a grid does after every reset
        while (model.canFetchMore({}))
            model.fetchMore({});
    };
    t.Open();
    t.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 0); // nothing is read until a grid asks
    fetchAll();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable); // Aid is the table's own
    EXPECT_TRUE(model.setData(model.index(1, 3), "4607001234567"));
    fetchAll();
    EXPECT_EQ(count(Store::Local, "mt_analog.db where AidTOV='4607001234567' and AkontrID='123'"), 1);
    // Moving a row out of the filter hides it from the grid; it stays stored.
    EXPECT_TRUE(model.setData(model.index(0, 1), "77"));
    fetchAll();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(count(Store::Local, "mt_analog.db where AkontrID='77'"), 1);
    EXPECT_TRUE(ui->errors.isEmpty());
    // A value too long for its field is cut to the width.
    EXPECT_TRUE(model.setData(model.index(0, 1), "12345678901234"));
    EXPECT_EQ(count(Store::Local, "mt_analog.db where AkontrID='1234567890'"), 1);
}

// A grid's failure is reported once, after the event that caused it, not from inside the view's own
// handling: a failed edit is cancelled (nothing half-set is posted by a later move), a failed fetch ends
// fetching instead of being retried by every layout pass.
TEST_F(DataSource, AFailureIsCancelledAndReportedOnceAfterTheEvent) {
    ScopedScriptedDesktop ui;
    run(Store::Accounting, "insert into mt34 (NUMBER, PAY) values (1, 1)");
    run(Store::Accounting, "insert into mt34 (NUMBER, PAY) values (2, 1)");
    TTable t("Tmt34", Store::Accounting, "mt34",
             {{"NUMBER", FieldType::Integer, 0, true}, {"PAY", FieldType::Integer, 0, true}});
    TDataSource tableModel(&t);
    t.Open();
    while (tableModel.canFetchMore({}))
        tableModel.fetchMore({});
    ASSERT_EQ(tableModel.rowCount(), 2);
    EXPECT_FALSE(tableModel.setData(tableModel.index(0, 1), "")); // PAY is required
    EXPECT_TRUE(ui->errors.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->errors.size(), 1);
    EXPECT_EQ(t.state(), TTable::State::Browse);
    EXPECT_EQ(tableModel.data(tableModel.index(0, 1)).toString(), "1");
    t.moveToRow(1);
    t.First();
    EXPECT_EQ(count(Store::Accounting, "mt34 where PAY=1"), 2);

    run(Store::Accounting, "create table big (N INTEGER)");
    {
        Transaction tx(Store::Accounting);
        for (int i = 1; i <= 1000; ++i)
            run(Store::Accounting, QStringLiteral("insert into big values (%1)").arg(i));
        tx.commit();
    }
    TQuery q("Qmt37", Store::Accounting, "select N from big order by N");
    TDataSource queryModel(&q);
    q.Open();
    ASSERT_TRUE(queryModel.canFetchMore({}));
    QCoreApplication::processEvents(); // the action that opened it ends
    ASSERT_EQ(OtherProgram(folder.file(Engine::kDefaultDatabaseFile)).exec("drop table big"), "");
    for (int pass = 0; pass < 3; ++pass) // layout passes
        if (queryModel.canFetchMore({}))
            queryModel.fetchMore({});
    EXPECT_FALSE(queryModel.canFetchMore({}));
    EXPECT_EQ(ui->errors.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui->errors.size(), 2);
    EXPECT_TRUE(ui->errors[1].startsWith(kindExplanation(ErrorKind::TableMissing)))
        << ui->errors[1].toStdString();
}
