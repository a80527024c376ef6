// The picker's index of goods names: the same rows in the same order as the search statement, kept up
// to date with the catalog, and the goods most like a line offered first.
#include "CorrespondenceFixture.h"
#include "engine/correspondences/Correspondences.h"
#include "engine/correspondences/GoodsNameIndex.h"
#include "platform/database/Query.h"
#include "platform/database/UnicodeLike.h"
#include "support/OfficeTestProfile.h"

#include <QLabel>
#include <QScopeGuard>
#include <optional>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

struct Goods {
    qint64 number;
    QVariant name; // null: no name
    QVariant close;
    QVariant kind;
};

// Names that a byte per character holds and names it does not (kept wide), letter cases the LIKE folds,
// wildcard characters as data, no name, no CLOSE, closed goods and goods of two kinds.
const std::vector<Goods>& trickyGoods() {
    static const std::vector<Goods> goods = {
        {5, QStringLiteral("Ёлка искусственная 1,5 м"), 0, 1},
        {7, QStringLiteral("ёлочный шар «Снежок»"), 0, 2},
        {9, QStringLiteral("Скидка 50% на ЁЛКИ"), 0, 1},
        {11, QStringLiteral("Сок_яблочный 1 л"), 0, 2},
        {12, QStringLiteral("Сок яблочный 1 л"), 1, 2},
        {14, QStringLiteral("Д'Артаньян «Шпага» 1 шт"), 0, 1},
        {15, QStringLiteral("Sauce \"Hot\" 100 g"), 0, 2},
        {18, QVariant(), 0, 1},
        {19, QStringLiteral("Сок без вида"), QVariant(), 1},
        {21, QStringLiteral("Мёд µ-фильтрованный 250 г"), 0, 1},
        {22, QStringLiteral("STRAßE-Soße ẞ"), 0, 2},
        {23, QStringLiteral("Чай 🍵 зелёный"), 0, QVariant()},
        {25, QStringLiteral("ЗЕЛЁНЫЙ ЧАЙ"), 0, 1},
        {26, QStringLiteral(""), 0, 1},
        {30, QStringLiteral("Ёлка искусственная 2 м"), 0.5, 1},
    };
    return goods;
}

const QStringList& trickyTexts() {
    static const QStringList texts = {
        QStringLiteral("ёл"),
        QStringLiteral("ЁЛК"),
        QStringLiteral("Ё"),
        QStringLiteral("50%"),
        QStringLiteral("%"),
        QStringLiteral("_"),
        QStringLiteral("сок_"),
        QStringLiteral("к_я"),
        QStringLiteral("д'ар"),
        QStringLiteral("\"hot"),
        QStringLiteral("µ"),
        QStringLiteral("Μ-ф"),
        QStringLiteral("straß"),
        QStringLiteral("ss"),
        QStringLiteral("🍵"),
        QStringLiteral("зелёный"),
        QStringLiteral("чай%з"),
        QStringLiteral("л_"),
        QString(),
        QStringLiteral("нет такого"),
        QStringLiteral("«"),
        QStringLiteral(" "),
        QStringLiteral("1 л"),
        QStringLiteral("%ка%м"),
    };
    return texts;
}

// What the statement gives: NAME LIKE '%text%' and CLOSE<1 (and TVID), compared one goods at a time.
std::vector<qint64> byLike(const std::vector<Goods>& goods, const QString& text, std::optional<qint64> kind) {
    std::vector<qint64> out;
    for (const Goods& g : goods) {
        if (g.name.isNull() || g.close.isNull() || g.close.toDouble() >= 1)
            continue;
        if (kind && (g.kind.isNull() || g.kind.toLongLong() != *kind))
            continue;
        if (unicodeLike(u'%' + text + u'%', g.name.toString()))
            out.push_back(g.number);
    }
    return out;
}

std::shared_ptr<const GoodsNames> indexOf(const std::vector<Goods>& goods) {
    GoodsNames::Builder builder;
    for (const Goods& g : goods)
        builder.add(g.number, g.name, g.close, g.kind);
    return builder.finish();
}

// The whole result, read in parts of a few goods so that resuming a search is covered too.
std::vector<qint64> searched(const std::shared_ptr<const GoodsNames>& names, const QString& text,
                             std::optional<qint64> kind) {
    GoodsNames::Search search(names, u'%' + text + u'%', kind);
    std::vector<qint64> out;
    for (;;) {
        const std::vector<qint64> part = search.next(2);
        out.insert(out.end(), part.begin(), part.end());
        if (part.size() < 2)
            return out;
    }
}

} // namespace

TEST(GoodsNames, FindsWhatTheUnicodeLikeFindsInNumberOrder) {
    const auto names = indexOf(trickyGoods());
    for (const QString& text : trickyTexts()) {
        for (const std::optional<qint64> kind : {std::optional<qint64>(), std::optional<qint64>(1)}) {
            SCOPED_TRACE(text.toStdString() + (kind ? " kind 1" : ""));
            EXPECT_EQ(searched(names, text, kind), byLike(trickyGoods(), text, kind));
        }
    }
}

TEST(GoodsNames, SuggestsTheGoodsSharingTheMostTellingWordsAndNeverClosedOnes) {
    const std::vector<Goods> goods = {
        {1, QStringLiteral("Сметана «Зорька» 250 г"), 0, 1},
        {2, QStringLiteral("Сыр «Луговое» на развес"), 0, 1},
        {3, QStringLiteral("Сырок глазированный «Зорька» 250 г"), 0, 1},
        {4, QStringLiteral("Сыр «Тильзитер» фасованный 250 г"), 1, 1},
        {5, QStringLiteral("Творог «Зорька» 250 г"), 0, 1},
        {6, QStringLiteral("Молоко пастеризованное «Луговое» 1 л"), 0, 1},
        {7, QStringLiteral("Молоко пастеризованное «Луговое» 1 л в плёнке"), 0, 1},
    };
    const auto names = indexOf(goods);
    struct Case {
        QString line;
        std::vector<qint64> first; // the suggestions start with these
    };
    const Case cases[] = {
        // The kind of goods (the first word) counts before the size; the closed cheese is left out.
        {QStringLiteral("СЫР Тильзитер фасованный 250 г"), {2, 3}},
        // An abbreviated word still finds its word; the shorter of two like names first.
        {QStringLiteral("Молоко паст. Луговое 1л"), {6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const std::vector<qint64> got = names->similar(c.line, 5);
        ASSERT_GE(got.size(), c.first.size());
        EXPECT_EQ(std::vector<qint64>(got.begin(), got.begin() + qsizetype(c.first.size())), c.first);
        EXPECT_EQ(std::count(got.begin(), got.end(), 4), 0);
    }
    EXPECT_TRUE(names->similar(QStringLiteral("Ананас"), 5).empty());
}

namespace {

class GoodsIndex : public CorrespondenceFixture {
protected:
    void SetUp() override {
        CorrespondenceFixture::SetUp();
        addKind(901, QStringLiteral("Первый вид"), 0, -20);
        addKind(902, QStringLiteral("Второй вид"), 0, -10);
        // Far above the demo catalog, and not in the order of their NUMBERs.
        for (const Goods& g : trickyGoods())
            addTrickyGoods(g);
        notFoundLine(QStringLiteral("SUP-1"), QStringLiteral("Ёлка"), QStringLiteral("шт"));
    }

    static void addTrickyGoods(const Goods& g) {
        const qint64 number = 800000 + (g.number * 37) % 101;
        Engine::execute(
            Store::Accounting,
            QStringLiteral("insert into mt37 (NUMBER, ARTICUL, NAME, SCOD, ED, NDS, TVID, CLOSE) "
                           "values (%1, 'X-%1', %2, %3, 1, 20, %4, %5)")
                .arg(number)
                .arg(g.name.isNull() ? QStringLiteral("NULL")
                                     : u'\'' + sql::sqlText(g.name.toString()) + u'\'')
                .arg(4700000000000LL + number)
                .arg(g.kind.isNull() ? QStringLiteral("NULL") : QString::number(900 + g.kind.toInt()))
                .arg(g.close.isNull() ? QStringLiteral("NULL") : g.close.toString()));
    }

    // The rows of the statement itself, to its end.
    static QStringList statementNumbers(const QString& text, const QString& kind) {
        TQuery q(QStringLiteral("expected"), Store::Accounting);
        q.OpenStatement(pickerSearchStatement(QStringLiteral("SCOD"), text, kind) + kPickerOrder);
        QStringList numbers;
        for (q.First(); !q.Eof(); q.Next())
            numbers << q.FieldByName(QStringLiteral("NUMBER")).AsString();
        return numbers;
    }
};

} // namespace

// Through the index and through the statement alone (the index stopped, as while it is read), the grid
// lists exactly the statement's rows in its order, for texts of every sort, with and without a kind.
TEST_F(GoodsIndex, TheGridListsTheStatementsRowsInItsOrderWithAndWithoutTheIndex) {
    showPicker();
    for (const bool indexed : {true, false}) {
        if (indexed) {
            waitForGoodsIndex();
            ASSERT_TRUE(FmAnalogi->goodsIndex()->current());
        } else {
            FmAnalogi->goodsIndex()->stop();
            ASSERT_FALSE(FmAnalogi->goodsIndex()->current());
        }
        for (const QString& kind : {QString(), QStringLiteral("901")}) {
            picker()->cbpoVid->setChecked(!kind.isEmpty());
            VidID = kind;
            for (const QString& text : trickyTexts()) {
                SCOPED_TRACE((indexed ? "index, " : "statement, ") + text.toStdString() + " kind " +
                             kind.toStdString());
                // Put in whole: a key event per UTF-16 unit would split the emoji's pair.
                picker()->edFind->clear();
                waitForSearch();
                picker()->edFind->setText(text);
                waitForSearch();
                EXPECT_EQ(listedNumbers(), statementNumbers(text, kind));
            }
        }
    }
}

TEST_F(GoodsIndex, GoodsAddedRenamedOrDeletedWhileThePickerIsOpenAreFoundOrRefused) {
    GoodsNameIndex::timing().rereadEveryMs = 0; // a rename is read at the next check
    const auto restore = qScopeGuard([] { GoodsNameIndex::timing() = {}; });
    FmAnalogi->goodsIndex()->stop();
    FmAnalogi->goodsIndex()->start(); // with the timing above
    showPicker();
    waitForGoodsIndex();

    // Added: found after the next check.
    addGoodsOfKind(900501, QStringLiteral("Ананасовый компот"), 1, 0);
    waitForGoodsIndex();
    search(QStringLiteral("ананасов"));
    EXPECT_EQ(listedNumbers(), (QStringList{"900501"}));

    // Renamed: listed under its new name, no longer under the old one.
    Engine::execute(Store::Accounting, "update mt37 set NAME='Манговый компот' where NUMBER=900501");
    waitForGoodsIndex();
    search(QStringLiteral("ананасов"));
    EXPECT_TRUE(listedNumbers().isEmpty());
    search(QStringLiteral("мангов"));
    EXPECT_EQ(listedNumbers(), (QStringList{"900501"}));

    // Deleted after it was picked: the add reads it again and refuses.
    pickGoods(900501);
    EXPECT_EQ(picker()->lbNNaim->text(), "Манговый компот");
    Engine::execute(Store::Accounting, "delete from mt37 where NUMBER=900501");
    picker()->Button1->click();
    EXPECT_TRUE(analogRows().isEmpty());
    ASSERT_FALSE((*ui)->messages.isEmpty());
    EXPECT_TRUE((*ui)->messages.last().contains("больше нет в каталоге"))
        << (*ui)->messages.last().toStdString();
    EXPECT_EQ(picker()->lbIDNash->text(), "Наш ID");
    EXPECT_TRUE(FmAnalogi->isVisible());
}

// On the demo catalog: a line whose name is the catalog's name has that goods first; a cheese the
// catalog lacks brings the catalog's cheeses. Typing replaces the suggestions with the search.
TEST_F(GoodsIndex, ShownForALineThePickerOffersTheLikeliestGoodsFirst) {
    const QString good7 = scalar(Store::Accounting, "select NAME from mt37 where NUMBER=7");
    struct Case {
        QString name;
        QString expectedNumber; // among the first five; empty: any goods whose name starts expectedStart
        QString expectedStart;
    };
    const Case cases[] = {
        {good7, QStringLiteral("7"), good7},
        {QStringLiteral("Сыр «Тильзитер» фасованный 250 г"), {}, QStringLiteral("Сыр «")},
    };
    waitForGoodsIndex();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        notFoundLine(QStringLiteral("SUP-9"), c.name, QStringLiteral("шт"));
        picker()->edFind->setText(QStringLiteral("старый поиск"));
        waitForSearch();
        showPicker();
        EXPECT_TRUE(FmAnalogi->showingSuggestions());
        QLabel* marker = FmAnalogi->findChild<QLabel*>(QStringLiteral("lbSuggest"));
        ASSERT_TRUE(marker);
        EXPECT_TRUE(marker->isVisible());
        EXPECT_TRUE(marker->text().startsWith("Похожие")) << marker->text().toStdString();
        EXPECT_LE(marker->fontMetrics().horizontalAdvance(marker->text()), marker->width());
        EXPECT_EQ(picker()->edFind->text(), "");
        QAbstractItemModel* model = FmAnalogi->dbgAnalogi()->model();
        ASSERT_GE(model->rowCount(), 5);
        EXPECT_TRUE(model->index(0, 2).data().toString().startsWith(c.expectedStart))
            << model->index(0, 2).data().toString().toStdString();
        if (!c.expectedNumber.isEmpty()) {
            EXPECT_TRUE(listedNumbers().mid(0, 5).contains(c.expectedNumber));
        }
        for (const QString& n : listedNumbers())
            EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt37 where CLOSE>=1 and NUMBER=" + n),
                      "0")
                << "closed goods " << n.toStdString();

        search(QStringLiteral("Зюзякин"));
        EXPECT_FALSE(FmAnalogi->showingSuggestions());
        EXPECT_FALSE(marker->isVisible());
        EXPECT_EQ(listedNumbers(), statementNumbers(QStringLiteral("Зюзякин"), {}));
        FmAnalogi->hide();
    }
}

// Shown before the index is read, the picker says the suggestions are coming and lists them once it is;
// a search typed meanwhile goes through the statement and stays.
TEST_F(GoodsIndex, SuggestionsAskedForBeforeTheIndexIsReadComeWhenItIs) {
    FmAnalogi->goodsIndex()->stop();
    notFoundLine(QStringLiteral("SUP-9"), QStringLiteral("Ёлка искусственная 1,5 м"), QStringLiteral("шт"));
    FmAnalogi->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FmAnalogi));
    QLabel* marker = FmAnalogi->findChild<QLabel*>(QStringLiteral("lbSuggest"));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->text().contains("подбираются")) << marker->text().toStdString();
    EXPECT_LE(marker->fontMetrics().horizontalAdvance(marker->text()), marker->width());
    EXPECT_TRUE(listedNumbers().isEmpty());

    FmAnalogi->goodsIndex()->start();
    waitForGoodsIndex();
    EXPECT_TRUE(marker->text().startsWith("Похожие")) << marker->text().toStdString();
    ASSERT_FALSE(listedNumbers().isEmpty());
    // The line's own name, open, comes first.
    EXPECT_EQ(listedNumbers().first(),
              scalar(Store::Accounting, "select NUMBER from mt37 where NAME='Ёлка искусственная 1,5 м'"));

    FmAnalogi->goodsIndex()->stop();
    search(QStringLiteral("искусствен"));
    FmAnalogi->goodsIndex()->start();
    waitForGoodsIndex();
    EXPECT_FALSE(FmAnalogi->showingSuggestions());
    EXPECT_EQ(listedNumbers(), statementNumbers(QStringLiteral("искусствен"), {}));
}
