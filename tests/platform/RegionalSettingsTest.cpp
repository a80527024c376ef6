#include "platform/desktop/RegionalSettings.h"
#include "platform/errors/AppError.h"

#include <gtest/gtest.h>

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

TEST(ShortDate, DayMonthYear) {
    EXPECT_EQ(dateToStr(QDate(2026, 3, 7)), QStringLiteral("07.03.2026"));
    EXPECT_EQ(dateToStr(QDate(2026, 3, 7)).mid(6, 4), QStringLiteral("2026"));
    EXPECT_EQ(tryStrToDate(QStringLiteral("31.12.2025")), QDate(2025, 12, 31));
    EXPECT_FALSE(tryStrToDate(QStringLiteral("2025-12-31")).has_value());
}
