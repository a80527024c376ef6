// The clerk's whole road through the program's own windows: a working folder made by mtimport-init --demo,
// the Qt desktop service with its real dialogs and message boxes, the real office and SQLite files. Every
// dialog is answered when it opens, by the keys and clicks a clerk uses.
//
// Run under a real display with MTIMPORT_SCREENSHOTS=<folder> it also pictures every window and message
// on the way (scripts/screenshots.sh).
#include "DemoInvoices.h"
#include "ModalAnswers.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/formats/FmSelectU.h"
#include "gui/shell/FmMainU.h"
#include "gui/shell/Startup.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/OfficeTestProfile.h"
#include "support/TempFolder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

// Failures show texts, not code units.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const auto* const kProfile = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

constexpr int32_t kFoundColour = 166 * 65536 + 202 * 256 + 240;

template <class W> W* control(QWidget* window, const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return w;
}

void type(QWidget* w, const QString& text) {
    w->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Replaces a box's text as the clerk does: all of it selected, then the new text typed.
void typeOver(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    type(w, text);
}

void click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// A double-click as the window system delivers it: a click, then the second press as a double-click.
void doubleClick(QAbstractItemView* view, const QModelIndex& index) {
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Rows of a statement on an SQLite file, each row's columns joined by "|"; the connection is closed at
// once, so that the program's own work is never held up by the check.
QStringList rowsOf(const QString& file, const QString& statement) {
    QStringList rows;
    const QString name = QStringLiteral("road-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw std::runtime_error("cannot open " + file.toStdString());
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw std::runtime_error("cannot run " + statement.toStdString());
        while (q.next()) {
            QStringList columns;
            for (int c = 0; c < q.record().count(); ++c)
                columns << q.value(c).toString();
            rows << columns.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Lines of a result grid (rows 1 .. RowCount-2), the given columns joined by "|".
QStringList gridLines(QTableWidget* grid, std::initializer_list<int> columns) {
    QStringList lines;
    for (int r = 1; r < grid->rowCount() - 1; ++r) {
        QStringList cells;
        for (int c : columns)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        lines << cells.join(u'|');
    }
    return lines;
}

int gridRowOf(QTableWidget* grid, int column, const QString& text) {
    for (int r = 1; r < grid->rowCount() - 1; ++r)
        if (grid->item(r, column) && grid->item(r, column)->text() == text)
            return r;
    return -1;
}

// A cell's texts or background colours of the first sheet of a spreadsheet, read from a copy so that
// whatever the program still has open is not disturbed.
class SheetCopy {
public:
    SheetCopy(const QString& file) {
        const QString copy = folder_.file(QStringLiteral("copy.") + QFileInfo(file).suffix());
        if (!QFile::copy(file, copy))
            throw std::runtime_error("cannot copy " + file.toStdString());
        calc_.SetConnected(true);
        calc_.LoadDocument(copy, {loHidden, loReadOnly}, 0);
    }
    ~SheetCopy() {
        calc_.CloseDocument();
        calc_.SetConnected(false);
    }
    QString text(const QString& cell) { return calc_.Sheets()->Sheet(0)->Cell(cell)->GetString(); }
    bool coloured(const QString& cell) {
        return calc_.Sheets()->Sheet(0)->Cell(cell)->CellObject.get(QStringLiteral("CellBackColor")) ==
               OleVariant(kFoundColour);
    }

private:
    TempFolder folder_;
    TOOCalc calc_;
};

class ClerkRoad : public ::testing::Test {
protected:
    TempFolder home;
    TempFolder work;
    QString demo;
    QByteArray savedHome;
    QString savedCurrent;
    ModalAnswers answers;

    void SetUp() override {
        // The goods template goes to the clerk's home folder: a folder of the test's own.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        demo = work.file(QStringLiteral("demo"));
        QProcess init;
        init.start(QStringLiteral(MTIMPORT_INIT_PROGRAM), {demo, QStringLiteral("--demo")});
        ASSERT_TRUE(init.waitForFinished(180000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        // The program runs in its working folder, as scripts/run.sh starts it.
        savedCurrent = QDir::currentPath();
        QDir::setCurrent(demo);
        setUpClerkDesktop();
        ASSERT_TRUE(createApplicationObjects(demo));
        MainFm->show();
        ModalAnswers::picture(MainFm, QStringLiteral("main-window"));
    }

    void TearDown() override {
        MainFm->close();
        destroyApplicationObjects();
        office::endIdle();
        QDir::setCurrent(savedCurrent);
        qputenv("HOME", savedHome);
        EXPECT_TRUE(answers.unexpectedMessages().isEmpty())
            << answers.unexpectedMessages().join(u'\n').toStdString();
    }

    QString file(const QString& name) const { return QDir(demo).filePath(name); }
    QString accounting() const { return file(QStringLiteral("tarmeko_mt_all.db")); }

    // "Выбор...", the list filled by its button, the name typed, the row double-clicked.
    void pickCounterparty(const QString& name) {
        answers.expect(
            QStringLiteral("выбор контрагента"), [](QWidget* w) { return w == FmSelectK; },
            [name](QWidget* dialog) {
                click(control<QPushButton>(dialog, "BtnExportK"));
                type(control<QLineEdit>(dialog, "edSearchK"), name);
                auto* list = control<QListWidget>(dialog, "LKontr");
                ModalAnswers::picture(dialog, QStringLiteral("counterparty"));
                ASSERT_TRUE(list->currentItem());
                doubleClick(list, list->currentIndex());
            });
        click(control<QPushButton>(MainFm, "btn2Select"));
        answers.waitUntilAnswered();
        EXPECT_FALSE(FmSelectK->isVisible());
        EXPECT_EQ(control<QLabel>(MainFm, "lbKontr2")->text(), name);
    }

    // The file dialog answered by typing the path into its name field and pressing Enter.
    void expectFileChosen(const QString& path) {
        answers.expect(
            QStringLiteral("выбор файла ") + path, [](QWidget* w) { return qobject_cast<QFileDialog*>(w); },
            [path](QWidget* dialog) {
                auto* name = control<QLineEdit>(dialog, "fileNameEdit");
                name->setFocus();
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
            });
    }

    // The start tab: its tab, the file, the enterprise and the operator.
    void fillStartTab(const QString& invoice) {
        auto* pages = control<QTabWidget>(MainFm, "PC1");
        const int startTab = pages->indexOf(control<QWidget>(MainFm, "Tb1"));
        ASSERT_TRUE(pages->isTabVisible(startTab)) << "the format was loaded";
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(startTab).center());
        ASSERT_EQ(pages->currentIndex(), startTab);
        expectFileChosen(file(invoice));
        click(control<QPushButton>(MainFm, "Button2"));
        answers.waitUntilAnswered();
        EXPECT_EQ(control<QLabel>(MainFm, "lbfilename")->text(), file(invoice));
        typeOver(control<QComboBox>(MainFm, "predpr"), QStringLiteral("ООО \"Универсам «Берёзка»\""));
        typeOver(control<QComboBox>(MainFm, "operator"), QStringLiteral("Иванова М.П."));
        ModalAnswers::picture(MainFm, QStringLiteral("start-tab"));
    }

    // "Анализ..." on the main window; the analysis window is answered by the steps.
    void inAnalysisWindow(std::function<void(TFmAnalis*)> steps) {
        answers.expect(
            QStringLiteral("окно анализа"), [](QWidget* w) { return qobject_cast<TFmAnalis*>(w); },
            [steps](QWidget* w) {
                auto* window = qobject_cast<TFmAnalis*>(w);
                steps(window);
                click(control<QPushButton>(window, "Button3"));
            });
        click(control<QPushButton>(MainFm, "btnAnalis"));
        answers.waitUntilAnswered();
    }

    void analyse(TFmAnalis* window) {
        answers.expectMessage(QStringLiteral("ЗАвершено!"), QStringLiteral("analysis-done"));
        click(control<QPushButton>(window, "btnAnalis"));
        EXPECT_TRUE(answers.allAnswered());
    }

    // The newest document's header and lines as stored.
    QString newestDocument() const {
        return rowsOf(accounting(), QStringLiteral("select max(NUMBER) from mt34")).value(0);
    }
    QStringList documentLines(const QString& number, const QString& columns) const {
        return rowsOf(
            accounting(),
            QStringLiteral("select %1 from mt35 where NUMBER = %2 order by UID").arg(columns, number));
    }
};

TEST_F(ClerkRoad, FromTheSupplierFilesToTheDocumentsTheirCustomsAndTheGoodsTemplate) {
    // The bakery: its own codes, matched through correspondences; one code has none yet.
    pickCounterparty(QStringLiteral("ЗАО \"Хлебозавод №3\""));
    EXPECT_EQ(control<QLineEdit>(MainFm, "edFunic")->text(), QStringLiteral("A"));
    fillStartTab(kDemoOdsInvoice);
    QString bakeryDocument;
    inAnalysisWindow([&](TFmAnalis* window) {
        analyse(window);
        EXPECT_EQ(gridLines(window->sg2(), {2}), (QStringList{"ХЗ-103", "ХЗ-106"}));
        EXPECT_EQ(gridLines(window->sg1(), {2}).size(), 4);
        ModalAnswers::picture(window, QStringLiteral("analysis"));

        // The picker for ХЗ-103: part of the name typed, the goods double-clicked, the correspondence added.
        answers.expect(
            QStringLiteral("подбор соответствия"), [](QWidget* w) { return w == FmAnalogi; },
            [this](QWidget* picker) {
                EXPECT_EQ(control<QLabel>(picker, "lbIDKontr")->text(), QStringLiteral("ХЗ-103"));
                ModalAnswers::picture(picker, QStringLiteral("picker-suggestions"));
                type(control<QLineEdit>(picker, "edFind"), QStringLiteral("мыло туалетное «зорька»"));
                while (FmAnalogi->searchPending())
                    QTest::qWait(10);
                QTableView* goods = FmAnalogi->dbgAnalogi();
                QAbstractItemModel* model = goods->model();
                int row = -1;
                for (int r = 0; r < model->rowCount() && row < 0; ++r)
                    for (int c = 0; c < model->columnCount(); ++c)
                        if (model->index(r, c).data().toString() ==
                            QStringLiteral("Мыло туалетное «Зорька» 100 г"))
                            row = r;
                ASSERT_GE(row, 0) << "the goods is found by part of its name, in any case";
                doubleClick(goods, model->index(row, 0));
                EXPECT_EQ(control<QLabel>(picker, "lbIDNash")->text(), QStringLiteral("4600012900006"));
                ModalAnswers::picture(picker, QStringLiteral("picker"));
                answers.expectMessage(QStringLiteral("Соответствие для ХЗ-103 успешно добавлено!"),
                                      QStringLiteral("correspondence-added"));
                click(control<QPushButton>(picker, "Button1"));
            });
        const int row = gridRowOf(window->sg2(), 2, QStringLiteral("ХЗ-103"));
        QTableWidget* notFound = window->sg2();
        doubleClick(notFound, notFound->model()->index(row, 3));
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_FALSE(FmAnalogi->isVisible());

        // A new analysis finds the line through the new correspondence.
        analyse(window);
        EXPECT_EQ(gridLines(window->sg2(), {2}), QStringList{"ХЗ-106"});
        EXPECT_TRUE(gridLines(window->sg1(), {1, 2}).contains(QStringLiteral("4600012900006|ХЗ-103")));

        // The goods the shop lacks go to the goods load template.
        answers.expectMessage(QStringLiteral("Шаблон успешно создан!"), QStringLiteral("template-created"));
        // The load file is then opened for the clerk in the desktop's spreadsheet program, where there is
        // one.
        answers.tolerateMessage(QStringLiteral("Не удалось открыть файл"));
        click(control<QPushButton>(window, "BtnCreateZagr"));
        EXPECT_TRUE(answers.allAnswered());

        answers.expectMessage(QStringLiteral("Готово! :) Импортировано 5 записей"),
                              QStringLiteral("imported"));
        click(control<QPushButton>(window, "Button2"));
        EXPECT_TRUE(answers.allAnswered());
        bakeryDocument = newestDocument();

        // The same lines once more: the clerk is asked, says no, and no second document appears.
        answers.expect(
            QStringLiteral("вопрос о повторном импорте"),
            [](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                return box &&
                       box->text().startsWith(QStringLiteral("Эти строки уже импортированы документом"));
            },
            [](QWidget* w) { click(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)); });
        click(control<QPushButton>(window, "Button2"));
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_EQ(newestDocument(), bakeryDocument);
    });
    {
        SheetCopy loadFile(QDir(home.path()).filePath(QStringLiteral("Tovar.ods")));
        EXPECT_EQ(loadFile.text(QStringLiteral("A2")), QStringLiteral("Пирог с капустой 500 г"));
        EXPECT_EQ(loadFile.text(QStringLiteral("C2")), QStringLiteral("ХЗ-106"));
        EXPECT_EQ(loadFile.text(QStringLiteral("N2")), QStringLiteral("170"));
        EXPECT_EQ(loadFile.text(QStringLiteral("O2")), QStringLiteral("1"));
        EXPECT_EQ(loadFile.text(QStringLiteral("A3")), QString());
    }
    ASSERT_FALSE(bakeryDocument.isEmpty());
    EXPECT_EQ(
        rowsOf(accounting(),
               QStringLiteral("select POTREB, PAY, L4 from mt34 where NUMBER = %1").arg(bakeryDocument)),
        QStringList{"2|9|1"});
    EXPECT_EQ(documentLines(bakeryDocument, QStringLiteral("UID, KOLVO")),
              (QStringList{"1|30", "2|15", "3|10", "4|12", "5|5"}));

    // The dairy: barcodes matched directly, sums written as text, then the customs declarations.
    pickCounterparty(QStringLiteral("ООО \"Молочный край\""));
    fillStartTab(kDemoXlsInvoice);
    QString dairyDocument;
    inAnalysisWindow([&](TFmAnalis* window) {
        analyse(window);
        EXPECT_EQ(gridLines(window->sg1(), {5, 6, 7}),
                  (QStringList{"10|45,9|459,00", "12|64,5|774", "6|89|534", "4|112,3|449,2",
                               "1\u00A0200|35|42\u00A0000,00", "3|210|630"}));
        EXPECT_EQ(gridLines(window->sg2(), {2}), (QStringList{"2001234500017", "2009876500044"}));

        // The customs file names the goods as the supplier does: the document takes the supplier's names.
        click(control<QCheckBox>(window, "naim"));
        answers.expectMessage(QStringLiteral("Готово! :) Импортировано 6 записей"),
                              QStringLiteral("imported"));
        click(control<QPushButton>(window, "Button2"));
        EXPECT_TRUE(answers.allAnswered());
        dairyDocument = newestDocument();

        auto* customs = control<QPushButton>(window, "btnTD");
        ASSERT_TRUE(customs->isVisible() && customs->isEnabled());
        expectFileChosen(file(kDemoCustomsFile));
        answers.expectMessage(QStringLiteral("ГТД занесены!"), QStringLiteral("customs-filled"));
        click(customs);
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_FALSE(customs->isEnabled());
    });
    {
        SheetCopy invoice(file(kDemoXlsInvoice));
        QStringList colouredNames;
        for (int row = 2; row <= 9; ++row)
            if (invoice.coloured(QStringLiteral("B%1").arg(row)))
                colouredNames << QString::number(row);
        EXPECT_EQ(colouredNames, (QStringList{"2", "3", "4", "6", "7", "9"})) << "the found lines' names";
        EXPECT_EQ(invoice.text(QStringLiteral("E7")), QStringLiteral("42\u00A0000,00"))
            << "nothing else changed";
    }
    ASSERT_NE(dairyDocument, bakeryDocument);
    EXPECT_EQ(
        documentLines(dairyDocument, QStringLiteral("KOLVO, TD, COUNTRY")),
        (QStringList{"10||Россия", "12|10702070/150324/0012345|Беларусь", "6|10702070/180324/0012377|Китай",
                     "4|10702070/180324/0012377|Беларусь", "1200||Россия", "3||Россия"}))
        << "the line named with apostrophes is found by its name too";
    EXPECT_EQ(documentLines(dairyDocument, QStringLiteral("NAME")).value(2),
              QStringLiteral("Шланг поливочный \"Волжанка\" 3/4'' (19 мм)"));

    // The trading house sends an HTML table: every line is found by its barcode.
    pickCounterparty(QStringLiteral("ООО \"Торговый дом «Волга»\""));
    fillStartTab(kDemoHtmlInvoice);
    inAnalysisWindow([&](TFmAnalis* window) {
        answers.expectMessage(QStringLiteral("ГОТОВО!"), QStringLiteral("html-analysis-done"));
        click(control<QPushButton>(window, "btnAnalis"));
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_EQ(gridLines(window->sg1(), {1, 5, 6, 7}),
                  (QStringList{"4600013295958|3|50|150,00", "4600013137579|8|72,5|580,00",
                               "4600012900006|2|119,9|239,80"}));
        EXPECT_EQ(gridLines(window->sg1(), {3}).value(0), QStringLiteral("кефир «зорька» 2 л"))
            << "Cyrillic and quotes of a UTF-8 table read as written (lower-cased by the reader)";
        EXPECT_EQ(window->sg2()->rowCount(), 2) << "nothing left without goods";
    });
}

} // namespace
