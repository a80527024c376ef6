/*
 * Fills a demo accounting database through a BuildConnection inside one transaction. It creates
 * seven tables in SQLite or PostgreSQL types, chosen by onServer(). It then fills four reference
 * tables from fixed lists and adds goodsCount goods made by DemoGoods, builds the indexes,
 * commits, and on a server runs ANALYZE. The two tables mt34 and mt35 are created but left empty.
 * DemoGoods draws each good's product, brand and size from a fixed-seed mt19937, so every build
 * yields the same goods; a good's article, barcode and closed flag follow from its number alone.
 */
#include "DemoAccounting.h"

#include "BuildConnection.h"
#include "platform/database/SqlValue.h"

#include <QStringList>
#include <algorithm>
#include <random>
#include <vector>

namespace {

// The schema as the program's statements use it. Required document fields are NOT NULL so that a row
// missing one is refused by the database as well.
const char* const kTables[] = {
    "CREATE TABLE mt07 (NUMBER INTEGER PRIMARY KEY, PAY TEXT, HOME INTEGER, BLACKLIS INTEGER)",
    "CREATE TABLE mt19 (NUMBER INTEGER PRIMARY KEY, NAME TEXT, VID INTEGER)",
    "CREATE TABLE mt13 (NUMBER INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE mt39 (NUMBER INTEGER PRIMARY KEY, NAME TEXT, CLOSE INTEGER, PRIORITET INTEGER)",
    "CREATE TABLE mt37 (NUMBER INTEGER PRIMARY KEY, ARTICUL TEXT, NAME TEXT, SCOD INTEGER, ED INTEGER, "
    "NDS REAL, TVID INTEGER, CLOSE INTEGER)",
    "CREATE TABLE mt34 (NUMBER INTEGER PRIMARY KEY, DATEX DATE, DATE_N DATE, DATE_F DATE, "
    "PAY INTEGER NOT NULL, POTREB INTEGER NOT NULL, ACTIONX SMALLINT NOT NULL, COLOR SMALLINT, L4 INTEGER, "
    "NOMER INTEGER NOT NULL, NOMER_N INTEGER NOT NULL, S1 DOUBLE NOT NULL, DOPOLN CHAR(120), LOGO SMALLINT, "
    "YEAR INTEGER NOT NULL)",
    "CREATE TABLE mt35 (NUMBER INTEGER NOT NULL, UID INTEGER NOT NULL, NPP INTEGER NOT NULL, "
    "NAME CHAR(120) NOT NULL, TOVAR INTEGER NOT NULL, KOLVO DOUBLE NOT NULL, PRICE DOUBLE NOT NULL, "
    "PR_WO DOUBLE NOT NULL, SUMMA DOUBLE NOT NULL, SUMMA_WO DOUBLE NOT NULL, VSEGONDS DOUBLE NOT NULL, "
    "EDINIZA CHAR(3) NOT NULL, TD CHAR(40) NOT NULL, COUNTRY CHAR(40) NOT NULL, NDS DOUBLE NOT NULL, "
    "SUM_NDS DOUBLE NOT NULL, CALC SMALLINT NOT NULL, FLAGNDS SMALLINT NOT NULL)",
};

// The same schema on a PostgreSQL server, in its types: integers that fit (SCOD's 13-digit barcodes
// need BIGINT), DOUBLE PRECISION for floats, and texts of a bounded width that keep no padding (a
// CHAR(n) would give its values back filled with blanks).
const char* const kServerTables[] = {
    "CREATE TABLE mt07 (NUMBER INTEGER PRIMARY KEY, PAY VARCHAR(120), HOME SMALLINT, BLACKLIS SMALLINT)",
    "CREATE TABLE mt19 (NUMBER INTEGER PRIMARY KEY, NAME VARCHAR(60), VID SMALLINT)",
    "CREATE TABLE mt13 (NUMBER INTEGER PRIMARY KEY, NAME VARCHAR(20))",
    "CREATE TABLE mt39 (NUMBER INTEGER PRIMARY KEY, NAME VARCHAR(60), CLOSE SMALLINT, PRIORITET INTEGER)",
    "CREATE TABLE mt37 (NUMBER INTEGER PRIMARY KEY, ARTICUL VARCHAR(40), NAME VARCHAR(120), SCOD BIGINT, "
    "ED INTEGER, NDS DOUBLE PRECISION, TVID INTEGER, CLOSE SMALLINT)",
    "CREATE TABLE mt34 (NUMBER INTEGER PRIMARY KEY, DATEX DATE, DATE_N DATE, DATE_F DATE, "
    "PAY INTEGER NOT NULL, POTREB INTEGER NOT NULL, ACTIONX SMALLINT NOT NULL, COLOR SMALLINT, L4 INTEGER, "
    "NOMER INTEGER NOT NULL, NOMER_N INTEGER NOT NULL, S1 DOUBLE PRECISION NOT NULL, DOPOLN VARCHAR(120), "
    "LOGO SMALLINT, YEAR INTEGER NOT NULL)",
    "CREATE TABLE mt35 (NUMBER INTEGER NOT NULL, UID INTEGER NOT NULL, NPP INTEGER NOT NULL, "
    "NAME VARCHAR(120) NOT NULL, TOVAR INTEGER NOT NULL, KOLVO DOUBLE PRECISION NOT NULL, "
    "PRICE DOUBLE PRECISION NOT NULL, PR_WO DOUBLE PRECISION NOT NULL, SUMMA DOUBLE PRECISION NOT NULL, "
    "SUMMA_WO DOUBLE PRECISION NOT NULL, VSEGONDS DOUBLE PRECISION NOT NULL, EDINIZA VARCHAR(3) NOT NULL, "
    "TD VARCHAR(40) NOT NULL, COUNTRY VARCHAR(40) NOT NULL, NDS DOUBLE PRECISION NOT NULL, "
    "SUM_NDS DOUBLE PRECISION NOT NULL, CALC SMALLINT NOT NULL, FLAGNDS SMALLINT NOT NULL)",
};

// Created after the rows are in: building an index once is far cheaper than keeping it up to date.
// The document lines are walked and their last row found in the order of their key (NUMBER, UID).
const char* const kIndexes[] = {
    "CREATE INDEX mt37_ARTICUL ON mt37 (ARTICUL)", "CREATE INDEX mt37_SCOD ON mt37 (SCOD)",
    "CREATE INDEX mt37_TVID ON mt37 (TVID)",       "CREATE INDEX mt35_NUMBER_UID ON mt35 (NUMBER, UID)",
    "CREATE INDEX mt34_ACTIONX ON mt34 (ACTIONX)", "CREATE INDEX mt07_PAY ON mt07 (PAY)",
    "CREATE INDEX mt19_NAME ON mt19 (NAME)",       "CREATE INDEX mt39_NAME ON mt39 (NAME)",
};

// home and blacklisted are stored as 0/1 in HOME and BLACKLIS.
struct Counterparty {
    const char* name;
    int home;
    int blacklisted;
};

// Suppliers, the shop's two own enterprises, one blacklisted supplier and a name with an apostrophe.
const Counterparty kCounterparties[] = {
    {"ООО \"Молочный край\"", 0, 0},
    {"ЗАО \"Хлебозавод №3\"", 0, 0},
    {"ИП Сидоров А.В.", 0, 0},
    {"ООО \"Д'Артаньян и партнёры\"", 0, 0},
    {"ООО \"Торговый дом «Волга»\"", 0, 0},
    {"ОАО \"Кондитерская фабрика «Заря»\"", 0, 0},
    {"ООО \"Бытхимторг\"", 0, 0},
    {"ООО \"Рога и копыта\"", 0, 1},
    {"ООО \"Универсам «Берёзка»\"", 1, 0},
    {"ООО \"Берёзка-Опт\"", 1, 0},
    {"ИП Петрова О.Н.", 0, 0},
    {"ООО \"Овощебаза №1\"", 0, 0},
};

struct Operator {
    const char* name;
    int vid;
};

// vid goes to mt19.VID as given.
const Operator kOperators[] = {
    {"Иванова М.П.", 1},
    {"Петров С.Н.", 1},
    {"Смирнова О.В.", 1},
    {"Орлов Д.И.", 0},
};

// Values start at 1 so each equals the unit's NUMBER in mt13; kUnits is indexed by value - 1.
enum Unit { Piece = 1, Kilogram, Litre, Pack, Metre };

// Order must match Unit: kUnits[Piece - 1] is the piece unit, and so on.
const char* const kUnits[] = {"шт", "кг", "л", "уп", "м"};

enum class Sizes { Volume, Weight, Count, Length, Diameter, Loose };

// The chosen text ends a good's name; the final return is reached only by a value outside the
// enum.
QStringList sizeTexts(Sizes sizes) {
    switch (sizes) {
    case Sizes::Volume:
        return {"0,33 л", "0,5 л", "0,9 л", "1 л", "1,5 л", "2 л"};
    case Sizes::Weight:
        return {"100 г", "180 г", "200 г", "250 г", "400 г", "500 г", "900 г", "1 кг"};
    case Sizes::Count:
        return {"5 шт", "10 шт", "20 шт", "30 шт", "50 шт"};
    case Sizes::Length:
        return {"5 м", "10 м", "20 м", "30 м"};
    case Sizes::Diameter:
        return {"1/2\"", "3/4\"", "1\""};
    case Sizes::Loose:
        return {"на развес"};
    }
    return {};
}

struct Product {
    const char* name;
    Unit unit;
    Sizes sizes;
};

// priority goes to PRIORITET and closed to CLOSE of mt39; articlePrefix starts each good's article
// and vatRate becomes the good's NDS.
struct Kind {
    const char* name;
    int priority;
    bool closed;
    const char* articlePrefix;
    double vatRate;
    std::vector<Product> products;
};

// Listed so that the listing order (PRIORITET) differs from the row order; the last kind is closed.
const std::vector<Kind>& kinds() {
    // A function-local static, built once on first use; CatalogChoice keeps pointers into it,
    // which stay valid for the whole run.
    static const std::vector<Kind> all = {
        {"Молочные продукты",
         2,
         false,
         "МК",
         10,
         {{"Молоко", Piece, Sizes::Volume},
          {"Кефир", Piece, Sizes::Volume},
          {"Ряженка", Piece, Sizes::Volume},
          {"Сметана", Piece, Sizes::Weight},
          {"Творог", Piece, Sizes::Weight},
          {"Масло сливочное", Piece, Sizes::Weight},
          {"Сыр", Kilogram, Sizes::Loose},
          {"Сырок глазированный", Piece, Sizes::Weight}}},
        {"Хлеб и выпечка",
         1,
         false,
         "ХБ",
         10,
         {{"Хлеб ржаной", Piece, Sizes::Weight},
          {"Батон нарезной", Piece, Sizes::Weight},
          {"Булочка с маком", Piece, Sizes::Weight},
          {"Лаваш", Piece, Sizes::Weight},
          {"Сушки", Pack, Sizes::Weight},
          {"Пряники", Kilogram, Sizes::Loose}}},
        {"Бакалея",
         3,
         false,
         "БК",
         10,
         {{"Крупа гречневая", Pack, Sizes::Weight},
          {"Рис круглозёрный", Pack, Sizes::Weight},
          {"Макароны", Pack, Sizes::Weight},
          {"Мука пшеничная", Pack, Sizes::Weight},
          {"Сахар-песок", Kilogram, Sizes::Loose},
          {"Масло подсолнечное", Piece, Sizes::Volume},
          {"Чай чёрный", Pack, Sizes::Count}}},
        {"Напитки",
         5,
         false,
         "НП",
         20,
         {{"Вода минеральная", Piece, Sizes::Volume},
          {"Сок яблочный", Piece, Sizes::Volume},
          {"Морс клюквенный", Piece, Sizes::Volume},
          {"Квас", Piece, Sizes::Volume},
          {"Лимонад", Piece, Sizes::Volume}}},
        {"Кондитерские изделия",
         4,
         false,
         "КД",
         20,
         {{"Конфеты шоколадные", Kilogram, Sizes::Loose},
          {"Шоколад молочный", Piece, Sizes::Weight},
          {"Печенье овсяное", Pack, Sizes::Weight},
          {"Вафли", Pack, Sizes::Weight},
          {"Зефир", Pack, Sizes::Weight},
          {"Мармелад", Kilogram, Sizes::Loose}}},
        {"Овощи и фрукты",
         6,
         false,
         "ОФ",
         10,
         {{"Картофель", Kilogram, Sizes::Loose},
          {"Морковь", Kilogram, Sizes::Loose},
          {"Лук репчатый", Kilogram, Sizes::Loose},
          {"Яблоки", Kilogram, Sizes::Loose},
          {"Огурцы", Kilogram, Sizes::Loose}}},
        {"Бытовая химия",
         8,
         false,
         "БХ",
         20,
         {{"Средство для мытья посуды", Piece, Sizes::Volume},
          {"Стиральный порошок", Pack, Sizes::Weight},
          {"Мыло туалетное", Piece, Sizes::Weight},
          {"Шампунь", Piece, Sizes::Volume}}},
        {"Хозяйственные товары",
         7,
         false,
         "ХТ",
         20,
         {{"Губки для посуды", Pack, Sizes::Count},
          {"Пакеты для мусора", Pack, Sizes::Count},
          {"Плёнка пищевая", Piece, Sizes::Length},
          {"Верёвка бельевая", Piece, Sizes::Length},
          {"Шланг поливочный", Metre, Sizes::Diameter}}},
        {"Новогодние товары",
         9,
         true,
         "НГ",
         20,
         {{"Гирлянда электрическая", Piece, Sizes::Length}, {"Ёлочные игрушки", Pack, Sizes::Count}}},
    };
    return all;
}

const char* const kBrands[] = {
    "Зорька",      "Луговое",  "Сибирское поле",  "Золотой колос", "Добрыня",  "Рябинка",
    "Раздолье",    "Славянка", "Северная звезда", "Русское поле",  "Волжанка", "Уральские зори",
    "Вкусный дом", "Хозяюшка", "Чистюля",         "Снежок",
};

// Every 25th good is withdrawn from sale.
constexpr int kClosedGoodsStep = 25;
// Fixed, so that every demo folder holds the same catalog.
constexpr std::mt19937::result_type kCatalogSeed = 20240611;

// NUMBER counts from 1 in list order; the four values are bound by position and the statement run
// once per row.
void insertCounterparties(BuildConnection& db) {
    QSqlQuery insert = db.prepare("insert into mt07 (NUMBER, PAY, HOME, BLACKLIS) values (?, ?, ?, ?)");
    int number = 0;
    for (const Counterparty& row : kCounterparties) {
        insert.addBindValue(++number);
        insert.addBindValue(QString::fromUtf8(row.name));
        insert.addBindValue(row.home);
        insert.addBindValue(row.blacklisted);
        db.execPrepared(insert);
    }
}

void insertOperators(BuildConnection& db) {
    QSqlQuery insert = db.prepare("insert into mt19 (NUMBER, NAME, VID) values (?, ?, ?)");
    int number = 0;
    for (const Operator& row : kOperators) {
        insert.addBindValue(++number);
        insert.addBindValue(QString::fromUtf8(row.name));
        insert.addBindValue(row.vid);
        db.execPrepared(insert);
    }
}

void insertUnits(BuildConnection& db) {
    QSqlQuery insert = db.prepare("insert into mt13 (NUMBER, NAME) values (?, ?)");
    int number = 0;
    for (const char* name : kUnits) {
        insert.addBindValue(++number);
        insert.addBindValue(QString::fromUtf8(name));
        db.execPrepared(insert);
    }
}

// Kinds are numbered from 1 in the order of kinds().
void insertKinds(BuildConnection& db) {
    // Rows go in kinds() order, so NUMBER follows that order while PRIORITET gives another.
    QSqlQuery insert = db.prepare("insert into mt39 (NUMBER, NAME, CLOSE, PRIORITET) values (?, ?, ?, ?)");
    int number = 0;
    for (const Kind& kind : kinds()) {
        insert.addBindValue(++number);
        insert.addBindValue(QString::fromUtf8(kind.name));
        insert.addBindValue(kind.closed ? 1 : 0);
        insert.addBindValue(kind.priority);
        db.execPrepared(insert);
    }
}

struct CatalogChoice {
    int kindNumber;
    const Kind* kind;
    const Product* product;
    QStringList sizes;
};

// One entry per product of every kind, tagged with the kind's 1-based number (the same numbering
// insertKinds uses) and its size texts.
std::vector<CatalogChoice> catalogChoices() {
    std::vector<CatalogChoice> choices;
    int kindNumber = 0;
    for (const Kind& kind : kinds()) {
        ++kindNumber;
        for (const Product& product : kind.products)
            choices.push_back({kindNumber, &kind, &product, sizeTexts(product.sizes)});
    }
    return choices;
}

QString goodName(const CatalogChoice& choice, const char* brand, const QString& size) {
    // E.g. product "Молоко", brand "Зорька", size "0,5 л" give "Молоко «Зорька» 0,5 л".
    return QString::fromUtf8(choice.product->name) + QStringLiteral(" «") + QString::fromUtf8(brand) +
           QStringLiteral("» ") + size;
}

// On a server every row would be a round trip: the goods go in as inserts of many rows each.
void insertGoodsInBatches(BuildConnection& db, int goodsCount) {
    // goodsCount 2500 gives three statements covering 1–1000, 1001–2000 and 2001–2500; a count of
    // 0 gives none.
    constexpr int kBatch = 1000;
    DemoGoods goods;
    for (int from = 1; from <= goodsCount; from += kBatch) {
        QStringList rows;
        for (int number = from; number <= std::min(goodsCount, from + kBatch - 1); ++number) {
            const DemoGood good = goods.next();
            // Values are written into the statement text: texts pass through sql::sqlText inside
            // quotes, numbers go in bare.
            rows << QStringLiteral("(%1,'%2','%3',%4,%5,%6,%7,%8)")
                        .arg(good.number)
                        .arg(sql::sqlText(good.article), sql::sqlText(good.name))
                        .arg(good.barcode)
                        .arg(good.unitNumber)
                        .arg(good.vatRate)
                        .arg(good.kindNumber)
                        .arg(good.closed ? 1 : 0);
        }
        db.exec(
            QStringLiteral("insert into mt37 (NUMBER, ARTICUL, NAME, SCOD, ED, NDS, TVID, CLOSE) values ") +
            rows.join(u','));
    }
}

void insertGoods(BuildConnection& db, int goodsCount) {
    // On SQLite one prepared statement is reused for every row inside the open transaction; a
    // server gets the batched inserts instead.
    if (db.onServer()) {
        insertGoodsInBatches(db, goodsCount);
        return;
    }
    DemoGoods goods;
    QSqlQuery insert = db.prepare("insert into mt37 (NUMBER, ARTICUL, NAME, SCOD, ED, NDS, TVID, CLOSE) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?)");
    for (int number = 1; number <= goodsCount; ++number) {
        // Both paths use a fresh DemoGoods, so file and server receive the same goods.
        const DemoGood good = goods.next();
        // bindValue by index replaces the previous row's values.
        insert.bindValue(0, good.number);
        insert.bindValue(1, good.article);
        insert.bindValue(2, good.name);
        insert.bindValue(3, good.barcode);
        insert.bindValue(4, good.unitNumber);
        insert.bindValue(5, good.vatRate);
        insert.bindValue(6, good.kindNumber);
        insert.bindValue(7, good.closed ? 1 : 0);
        db.execPrepared(insert);
    }
}

// Digits are taken from the right with weights 3, 1, 3, … (4 - weight alternates them). Leading
// zeros add nothing. E.g. 460001242486 sums to 79, giving check digit (10 - 9) % 10 = 1.
int ean13CheckDigit(qint64 first12Digits) {
    int sum = 0;
    for (int weight = 3; first12Digits > 0; first12Digits /= 10, weight = 4 - weight)
        sum += weight * int(first12Digits % 10);
    return (10 - sum % 10) % 10;
}

QString demoArticle(const char* prefix, int goodNumber) {
    // The number is zero-padded to at least six digits: prefix "МК" and good 42 give "МК-000042".
    return QString::fromUtf8(prefix) + u'-' + QStringLiteral("%1").arg(goodNumber, 6, 10, QChar(u'0'));
}

} // namespace

// A Russian (46x) EAN-13 that differs for every good: the good's number is spread over the ten digits
// after the prefix by a multiplier coprime to 10, which keeps the map one-to-one.
qint64 demoBarcode(int goodNumber) {
    constexpr qint64 kTenDigits = 10'000'000'000;
    // The qint64 factor keeps the product from overflowing int. E.g. good 1: (7919 + 1234567) %
    // 10^10 = 1242486, so first12 = 460001242486 and the barcode is 4600012424861.
    const qint64 first12 = 46 * kTenDigits + (goodNumber * qint64(7919) + 1'234'567) % kTenDigits;
    return first12 * 10 + ean13CheckDigit(first12);
}

// The flattened catalog, built once per DemoGoods; the destructor is defaulted below, where this
// type is complete for unique_ptr.
struct DemoGoods::Choices {
    std::vector<CatalogChoice> all = catalogChoices();
};

// A fixed seed means every DemoGoods yields the same sequence of goods.
DemoGoods::DemoGoods() : choices_(std::make_unique<Choices>()), random_(kCatalogSeed) {}
DemoGoods::~DemoGoods() = default;

DemoGood DemoGoods::next() {
    // Three draws per good, always in this order: product, brand, size. Changing their order or
    // count changes every later good.
    const CatalogChoice& choice = choices_->all[random_() % choices_->all.size()];
    const char* brand = kBrands[random_() % std::size(kBrands)];
    const QString& size = choice.sizes[random_() % choice.sizes.size()];
    DemoGood good;
    good.number = ++number_;
    good.article = demoArticle(choice.kind->articlePrefix, good.number);
    good.name = goodName(choice, brand, size);
    good.barcode = demoBarcode(good.number);
    good.unitNumber = int(choice.product->unit);
    // Unit values start at 1, so kUnits is indexed by value - 1.
    good.unit = QString::fromUtf8(kUnits[good.unitNumber - 1]);
    good.vatRate = choice.kind->vatRate;
    good.kindNumber = choice.kindNumber;
    // Goods 25, 50, 75, … are closed.
    good.closed = good.number % kClosedGoodsStep == 0;
    return good;
}

// Tables, reference rows, goods, then indexes, in one transaction; an exception from any step
// skips the commit.
void buildDemoAccountingDatabase(BuildConnection& db, int goodsCount) {
    db.begin();
    if (db.onServer())
        for (const char* statement : kServerTables)
            db.exec(statement);
    else
        for (const char* statement : kTables)
            db.exec(statement);
    insertCounterparties(db);
    insertOperators(db);
    insertUnits(db);
    insertKinds(db);
    insertGoods(db, goodsCount);
    for (const char* statement : kIndexes)
        db.exec(statement);
    db.commit();
    // The server plans by its statistics, which a freshly filled table has none of yet.
    if (db.onServer())
        db.exec(QStringLiteral("ANALYZE mt07, mt19, mt13, mt39, mt37, mt34, mt35"));
}
