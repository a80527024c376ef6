#include "platform/desktop/RegionalSettings.h"
#include "platform/errors/AppError.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace regional;

TEST(FloatText, GeneralFormShortestWithDecimalComma) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, "0,3"},
        {1e20, "1E20"},
        {1.0 / 3.0, "0,333333333333333"},
        {150.0 / 3.0, "50"},
        {-2.5, "-2,5"},
        {-1e-7, "-1E-7"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1,23456789012346E15"},
        {2.0 * 1.5, "3"},
        {0.0, "0"},
        {1000000.0, "1000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatToStr(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(TextToNumber, AcceptsTheDecimalCommaOnly) {
    EXPECT_DOUBLE_EQ(strToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(strToFloat(QStringLiteral(" -0,25 ")), -0.25);
    EXPECT_DOUBLE_EQ(strToFloat(QStringLiteral("0,00")), 0.0);
    EXPECT_DOUBLE_EQ(strToFloat(QStringLiteral("1E3")), 1000.0);
    EXPECT_EQ(strToInt(QStringLiteral("42")), 42);
    EXPECT_EQ(strToInt(QStringLiteral("-7")), -7);

    for (const char* bad : {"abc", "1.5", "", "2 000", "1,2,3", "1e", "--1"}) {
        try {
            strToFloat(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("'%1' is not a valid floating point value").arg(bad));
        }
    }
    for (const char* bad : {"abc", "1,5", "", "12a", "99999999999"}) {
        try {
            strToInt(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("'%1' is not a valid integer value").arg(bad));
        }
    }
}

// The clerk's desktop: the C library's numbers carry a decimal comma (Qt sets the C locale from LANG at
// start). The program's texts must not change with it.
TEST(FloatText, IsTheSameWhateverTheProcessLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
        << "the locale ru_RU.UTF-8 is missing: scripts/setup.sh generates it";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the C library of this locale uses a decimal comma";

    EXPECT_EQ(floatToStr(50), QStringLiteral("50"));
    EXPECT_EQ(floatToStr(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(floatToStr(3546.2), QStringLiteral("3546,2"));
    EXPECT_EQ(floatToStr(1.0 / 3.0), QStringLiteral("0,333333333333333"));
    EXPECT_EQ(floatToStr(1234567890123456.0), QStringLiteral("1,23456789012346E15"));
    EXPECT_DOUBLE_EQ(strToFloat(QStringLiteral("3546,2")), 3546.2);
    EXPECT_EQ(tryReadNumberText(QStringLiteral("1 234,50")), 1234.5);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(NumberText, IsReadAsSuppliersWriteIt) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"14 300", 14300},
        {"14\u00A0300", 14300},
        {"14\u202F300", 14300},
        {"14\u2009300", 14300},
        {"1'234,50", 1234.5},
        {"1\u2019234.50", 1234.5},
        {" 2,5 ", 2.5},
        {"2.5", 2.5},
        {"\u2212"
         "8",
         -8},
        {"-1 000", -1000},
        {"0,00", 0},
        {"1,5E3", 1500},
        {"", std::nullopt},
        {"два", std::nullopt},
        {"1.234,50", std::nullopt},
        {"1,2,3", std::nullopt},
        {"12 руб.", std::nullopt},
        {"NaN", std::nullopt},
        {"1E999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tryReadNumberText(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ShortDate, DayMonthYear) {
    EXPECT_EQ(dateToStr(QDate(2026, 3, 7)), QStringLiteral("07.03.2026"));
    EXPECT_EQ(dateToStr(QDate(2026, 3, 7)).mid(6, 4), QStringLiteral("2026"));
    EXPECT_EQ(tryStrToDate(QStringLiteral("31.12.2025")), QDate(2025, 12, 31));
    EXPECT_FALSE(tryStrToDate(QStringLiteral("2025-12-31")).has_value());
}
