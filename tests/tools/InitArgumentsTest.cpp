/*
 * Checks parseInitArguments against argument lists it must accept and lists it must refuse with
 * their exact messages, then checks the server options and the text of initUsage. Accepted and
 * Refused cases are value-parameterized, and PrintTo makes googletest show each case by its joined
 * arguments.
 */
#include "InitArguments.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// The folder, demo flag, goods count and help flag expected from one argument list.
struct Accepted {
    QStringList arguments;
    QString folder;
    bool demo;
    int goodsCount;
    bool help;
};

// googletest finds PrintTo by argument-dependent lookup and uses it to print the parameter.
void PrintTo(const Accepted& c, std::ostream* out) {
    *out << c.arguments.join(' ').toStdString();
}

class AcceptedArguments : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedArguments, GiveTheFolderAndOptions) {
    const Accepted& c = GetParam();
    const InitArguments parsed = parseInitArguments(c.arguments);
    EXPECT_EQ(parsed.folder, c.folder);
    EXPECT_EQ(parsed.options.demo, c.demo);
    EXPECT_EQ(parsed.options.goodsCount, c.goodsCount);
    EXPECT_EQ(parsed.helpRequested, c.help);
}

// Options may come before or after the folder; --goods turns on demo without --demo; "-" is taken
// as a folder name; a help flag without a folder is accepted with an empty folder.
INSTANTIATE_TEST_SUITE_P(
    InitArguments, AcceptedArguments,
    ::testing::Values(Accepted{{"склад"}, "склад", false, kDefaultDemoGoodsCount, false},
                      Accepted{{"склад", "--demo"}, "склад", true, kDefaultDemoGoodsCount, false},
                      Accepted{{"--demo", "склад"}, "склад", true, kDefaultDemoGoodsCount, false},
                      Accepted{{"склад", "--goods", "1000000"}, "склад", true, 1000000, false},
                      Accepted{{"--goods", "0", "--demo", "склад"}, "склад", true, 0, false},
                      Accepted{{"-"}, "-", false, kDefaultDemoGoodsCount, false},
                      Accepted{{"-h"}, "", false, kDefaultDemoGoodsCount, true},
                      Accepted{{"склад", "--help"}, "склад", false, kDefaultDemoGoodsCount, true}));

struct Refused {
    QStringList arguments;
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.arguments.join(' ').toStdString();
}

class RefusedArguments : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedArguments, SayWhatIsWrong) {
    const Refused& c = GetParam();
    // Only UsageError is caught, so any other exception fails the test; its text must match the
    // message exactly.
    try {
        parseInitArguments(c.arguments);
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
    }
}

// The goods count must be a plain integer from 0 to 10000000, so a leading space, a comma, a
// negative or 10000001 are refused; --host without --server is refused too.
INSTANTIATE_TEST_SUITE_P(
    InitArguments, RefusedArguments,
    ::testing::Values(
        Refused{{}, "не указана папка"}, Refused{{"--demo"}, "не указана папка"},
        Refused{{"склад", "--goods"}, "после --goods нужно указать число товаров"},
        Refused{{"склад", "--goods", "много"},
                "число товаров должно быть целым от 0 до 10000000, а не «много»"},
        Refused{{"склад", "--goods", "-5"}, "число товаров должно быть целым от 0 до 10000000, а не «-5»"},
        Refused{{"склад", "--goods", "10000001"},
                "число товаров должно быть целым от 0 до 10000000, а не «10000001»"},
        Refused{{"склад", "--goods", " 7"}, "число товаров должно быть целым от 0 до 10000000, а не « 7»"},
        Refused{{"склад", "--goods", "1,5"}, "число товаров должно быть целым от 0 до 10000000, а не «1,5»"},
        Refused{{"склад", "--gods", "5"}, "неизвестный параметр «--gods»"},
        Refused{{"склад", "магазин"}, "лишний аргумент «магазин»: папка уже указана"},
        Refused{{""}, "имя папки пустое"},
        Refused{{"склад", "--server"}, "после --server нужно указать значение"},
        Refused{{"склад", "--server", "shop", "--port", "пять"},
                "порт должен быть числом от 1 до 65535, а не «пять»"},
        Refused{{"склад", "--host", "db.local"},
                "--host, --port и --user относятся к серверу: укажите и базу данных (--server ИМЯ)"}));

// The server options gather into the alias settings of the server mtimport.ini will point at.
TEST(ServerArguments, GiveTheServerDatabaseAndItsAddress) {
    // --goods still turns on demo when server options are also given.
    const InitArguments parsed = parseInitArguments({"склад", "--goods", "50", "--server", "shop", "--host",
                                                     "/run/pg", "--port", "5433", "--user", "clerk"});
    ASSERT_TRUE(parsed.options.server.has_value());
    EXPECT_EQ(parsed.options.server->driver.toStdString(), "QPSQL");
    EXPECT_EQ(parsed.options.server->database.toStdString(), "shop");
    EXPECT_EQ(parsed.options.server->host.toStdString(), "/run/pg");
    EXPECT_EQ(parsed.options.server->port, 5433);
    EXPECT_EQ(parsed.options.server->user.toStdString(), "clerk");
    EXPECT_TRUE(parsed.options.demo);
    EXPECT_EQ(parsed.options.goodsCount, 50);
    // Without --server the optional stays empty.
    EXPECT_FALSE(parseInitArguments({"склад", "--demo"}).options.server.has_value());
}

TEST(InitUsage, NamesTheCommandAndEveryOption) {
    const QString usage = initUsage();
    // Usage must begin with the command name and its main options.
    EXPECT_TRUE(usage.startsWith("Использование: mtimport-init ПАПКА [--demo] [--goods N]"));
    // Every option and every file the tool creates must be mentioned somewhere in the usage text.
    for (const char* option :
         {"--demo", "--goods N", "--help", "mt_formats.db", "mt_analog.db", "tarmeko_mt_all.db"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
}

} // namespace
