// The correspondence picker through its real window on a demo working folder.
#include "CorrespondenceFixture.h"
#include "analysis/LineMatching.h"
#include "platform/database/Query.h"

#include <QHeaderView>
#include <QMap>
#include <QTimer>

namespace {

class Picker : public CorrespondenceFixture {
protected:
    void SetUp() override {
        CorrespondenceFixture::SetUp();
        // Two kinds of the test's own, listed before the demo kinds, and a closed one.
        addKind(901, QStringLiteral("Яблочный вид"), 0, -20);
        addKind(902, QStringLiteral("Д'Артаньяновский вид"), 0, -10);
        addKind(903, QStringLiteral("Закрытый вид"), 1, -30);
        addGoodsOfKind(900001, QStringLiteral("Зюзякин сок открытый"), 901, 0);
        addGoodsOfKind(900002, QStringLiteral("Зюзякин сок закрытый"), 901, 1);
        addGoodsOfKind(900003, QStringLiteral("ЗЮЗЯКИН морс другого вида"), 1, 0);
        addGoodsOfKind(900004, QStringLiteral("Сок д'Артаньян"), 902, 0);
        notFoundLine(QStringLiteral("SUP-77"), QStringLiteral("Сок яблочный 1 л"), QStringLiteral("шт"));
    }

    void chooseKind(const QString& name) {
        picker()->cbpoVid->setChecked(true);
        picker()->cbVid->setCurrentText(name);
        waitForSearch();
    }
};

} // namespace

TEST_F(Picker, ADoubleClickOnANotFoundLineShowsThePickerModallyForThatLine) {
    notFoundLine(QStringLiteral("SUP-88"), QStringLiteral("Морс клюквенный"), QStringLiteral("л"));
    bool shownModal = false;
    QString id, name, unit;
    QTimer::singleShot(0, [&] {
        shownModal = FmAnalogi->isVisible() && FmAnalogi->isModal();
        id = picker()->lbIDKontr->text();
        name = picker()->lbNameTOV->text();
        unit = picker()->lbedini->text();
        FmAnalogi->reject();
    });
    analysis->sg2DblClick();
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(id, "SUP-88");
    EXPECT_EQ(name, "Морс клюквенный");
    EXPECT_EQ(unit, "л");
}

TEST_F(Picker, ShowingBindsTheIdentifierColumnToMatchFieldUnderOneTitle) {
    for (const QString& field : {QStringLiteral("ARTICUL"), QStringLiteral("SCOD")}) {
        SCOPED_TRACE(field.toStdString());
        MatchField = field;
        showPicker();
        EXPECT_EQ(picker()->lbIDKontr->text(), "SUP-77");
        EXPECT_EQ(picker()->lbNameTOV->text(), "Сок яблочный 1 л");
        EXPECT_EQ(picker()->lbedini->text(), "шт");
        search(QStringLiteral("Зюзякин сок откр"));
        QAbstractItemModel* model = FmAnalogi->dbgAnalogi()->model();
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Штрих-Код");
        ASSERT_EQ(model->rowCount(), 1);
        const QString expected =
            field == "ARTICUL" ? QStringLiteral("T-900001") : QStringLiteral("4600000900001");
        EXPECT_EQ(model->index(0, 1).data().toString(), expected);
        FmAnalogi->hide();
    }
}

TEST_F(Picker, KindsAreListedByPriorityWithoutClosedOnesAndNoneChosen) {
    showPicker();
    QStringList items;
    for (int i = 0; i < picker()->cbVid->count(); ++i)
        items << picker()->cbVid->itemText(i);
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Яблочный вид", "Д'Артаньяновский вид"}));
    EXPECT_FALSE(items.contains("Закрытый вид"));
    EXPECT_EQ(items.size(), scalar(Store::Accounting, "select count(*) from mt39 where CLOSE<>1").toInt());
    EXPECT_EQ(picker()->cbVid->currentText(), "");
    EXPECT_FALSE(picker()->cbVid->isEnabled());
}

TEST_F(Picker, AKindListsItsClosedGoodsTooWhileNameSearchesLeaveThemOut) {
    showPicker();
    chooseKind(QStringLiteral("Яблочный вид"));
    EXPECT_TRUE(picker()->cbVid->isEnabled());
    EXPECT_EQ(VidID, "901");
    EXPECT_EQ(listedNumbers(), (QStringList{"900001", "900002"}));

    // Within the kind, in any letter case of a Cyrillic text.
    search(QStringLiteral("зЮЗЯкин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));

    // Across kinds.
    picker()->cbpoVid->setChecked(false);
    EXPECT_FALSE(picker()->cbVid->isEnabled());
    search(QStringLiteral("зюзякин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001", "900003"}));
}

TEST_F(Picker, AnEmptySearchListsEveryOpenGoods) {
    showPicker();
    search(QStringLiteral("x"));
    search(QString());
    EXPECT_EQ(listedNumbers().size(),
              scalar(Store::Accounting, "select count(*) from mt37 where CLOSE<1").toInt());
}

TEST_F(Picker, PickingAndAddingStoresTheCorrespondenceAndTheNextAnalysisFindsTheLine) {
    showPicker();
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    EXPECT_EQ(picker()->lbIDNash->text(), "4600000900001");
    EXPECT_EQ(picker()->lbNNaim->text(), "Зюзякин сок открытый");

    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|SUP-77|4600000900001"}));
    EXPECT_EQ((*ui)->messages, (QStringList{"Соответствие для SUP-77 успешно добавлено!"}));
    EXPECT_FALSE(FmAnalogi->isVisible());

    // The next analysis through correspondences finds the line.
    class Cells : public InvoiceCells {
    public:
        QMap<QString, QString> texts{
            {"A2", "SUP-77"}, {"B2", "Сок яблочный 1 л"}, {"C2", "шт"}, {"D2", "2"}, {"E2", "20"}};
        QString text(const QString& name) override { return texts.value(name); }
        std::optional<double> number(const QString&) override { return std::nullopt; }
        void markFound(const QString&) override {}
    } cells;
    class Sink : public MatchSink {
    public:
        QList<InvoiceLine> found, notFound;
        void lineFound(const InvoiceLine& l) override { found << l; }
        void lineNotFound(const InvoiceLine& l) override { notFound << l; }
        void status(const QString&) override {}
        void betweenLines() override {}
        bool stopRequested() override { return false; }
        void invoiceEnded() override {}
    } sink;
    runMatchPass(MatchPass::ThroughAnalogs, matchLayout(invoiceFormat(false, true)), cells, sink);
    ASSERT_EQ(sink.found.size(), 1);
    EXPECT_TRUE(sink.notFound.isEmpty());
    EXPECT_EQ(sink.found[0].ourId, "4600000900001");
}

TEST_F(Picker, TheChosenKindOutlivesTheShowingThoughTheListShowsNone) {
    showPicker();
    chooseKind(QStringLiteral("Яблочный вид"));
    FmAnalogi->hide();

    showPicker();
    EXPECT_EQ(picker()->cbVid->currentText(), "");
    EXPECT_EQ(VidID, "901");
    EXPECT_TRUE(picker()->cbpoVid->isChecked());
    search(QStringLiteral("Зюзякин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));
}

TEST_F(Picker, AddingWithoutPickedGoodsStoresNothingAndSaysWhy) {
    showPicker();
    picker()->Button1->click();
    EXPECT_TRUE(analogRows().isEmpty());
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("дважды щёлкните")) << (*ui)->messages[0].toStdString();
    EXPECT_TRUE(FmAnalogi->isVisible());

    // Goods picked for an earlier line may be used for the next one.
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    FmAnalogi->hide();
    notFoundLine(QStringLiteral("SUP-78"), QStringLiteral("Сок 2"), QStringLiteral("шт"));
    showPicker();
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|SUP-78|4600000900001"}));
}

TEST_F(Picker, ASecondCorrespondenceForTheSameIdentifierIsRefusedNamingTheFirst) {
    // The analysis compares identifiers without letter case: "sup-77" is the same identifier.
    addAnalog(QStringLiteral("sup-77"), QStringLiteral("4600000000042"));
    showPicker();
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|sup-77|4600000000042"}));
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("4600000000042")) << (*ui)->messages[0].toStdString();
    EXPECT_TRUE((*ui)->messages[0].contains("Просмотр аналогов"));
    EXPECT_TRUE(FmAnalogi->isVisible());

    // Another counterparty's correspondence for the same identifier is no obstacle.
    Engine::execute(Store::Local, "delete from mt_analog.db");
    KontrID = "4";
    addAnalog(QStringLiteral("SUP-77"), QStringLiteral("4600000000042"));
    KontrID = "3";
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"4|SUP-77|4600000000042", "3|SUP-77|4600000900001"}));
}

TEST_F(Picker, ApostrophesInKindNamesSearchTextsAndIdentifiersAreData) {
    notFoundLine(QStringLiteral("D'A-1"), QStringLiteral("Сок д'Артаньян"), QStringLiteral("шт"));
    showPicker();
    chooseKind(QStringLiteral("Д'Артаньяновский вид"));
    EXPECT_EQ(VidID, "902");
    EXPECT_EQ(listedNumbers(), (QStringList{"900004"}));
    picker()->cbpoVid->setChecked(false);
    search(QStringLiteral("сок д'ар"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900004"}));
    pickGoods(900004);
    picker()->Button1->click();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(analogRows(), (QStringList{"3|D'A-1|4600000900004"}));
}

TEST_F(Picker, ByKindWithoutAChosenKindAsksForOneInsteadOfRunningAStatement) {
    VidID.clear();
    showPicker();
    picker()->cbpoVid->setChecked(true);
    search(QStringLiteral("сок"));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    ASSERT_FALSE((*ui)->messages.isEmpty());
    EXPECT_TRUE((*ui)->messages.last().contains("Выберите вид товара"));

    // A kind name that no kind has lists nothing and leaves no kind chosen.
    (*ui)->messages.clear();
    picker()->cbVid->setCurrentText(QStringLiteral("Нет такого вида"));
    waitForSearch();
    EXPECT_EQ(VidID, "");
    EXPECT_TRUE(listedNumbers().isEmpty());
    search(QStringLiteral("Зюзякин"));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_TRUE((*ui)->messages.last().contains("Выберите вид товара"));
}

TEST_F(Picker, ASearchGivesWayToTheNextKeystrokeAndTheGridShowsTheLastText) {
    showPicker();
    // Keys come while searches wait and run; the grid ends with the result of the whole text.
    for (const QChar ch : QStringLiteral("Зюзякин сок")) {
        QTest::sendKeyEvent(QTest::Click, picker()->edFind, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::qWait(1);
    }
    waitForSearch();
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}
