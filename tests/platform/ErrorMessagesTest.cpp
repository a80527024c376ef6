#include "platform/errors/ErrorMessages.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

// Each kind of failure tells the clerk in Russian what happened (and, where there is something to do,
// what to do); the technical text follows after a blank line.
TEST(ClerkMessage, EachKindIsExplainedInRussianBeforeTheDetails) {
    const struct {
        ErrorKind kind;
        const char* says;
    } cases[] = {
        {ErrorKind::DatabaseBusy, "занята другой программой"},
        {ErrorKind::DatabaseReadOnly, "только для чтения"},
        {ErrorKind::DiskFull, "нет места"},
        {ErrorKind::DatabaseDamaged, "повреждён"},
        {ErrorKind::DatabaseMissing, "не найден"},
        {ErrorKind::TableMissing, "нет нужной таблицы"},
        {ErrorKind::ServerUnreachable, "недоступен"},
        {ErrorKind::WrongPassword, "пароль"},
        {ErrorKind::OfficeMissing, "не установлен"},
        {ErrorKind::OfficeNotStarted, "не запустился"},
        {ErrorKind::OfficeHung, "не ответил вовремя"},
        {ErrorKind::OfficeFailed, "Ошибка офисного пакета"},
        {ErrorKind::DocumentUnreadable, "не удалось открыть"},
    };
    const QString details = "database is locked\nЗапрос: update mt_formats.db set Frow='1'";
    const QRegularExpression cyrillic("[А-Яа-яЁё]");
    QSet<QString> explanations;
    for (const auto& c : cases) {
        const QString explanation = kindExplanation(c.kind);
        EXPECT_TRUE(explanation.contains(QString::fromUtf8(c.says))) << c.says;
        EXPECT_TRUE(explanation.contains(cyrillic)) << c.says;
        EXPECT_FALSE(explanation.contains("\n\n")) << c.says; // the error box splits there
        explanations.insert(explanation);
        EXPECT_EQ(clerkMessage(AppError(details, c.kind)), explanation + "\n\n" + details) << c.says;
        EXPECT_EQ(clerkMessage(AppError("", c.kind)), explanation) << c.says;
    }
    EXPECT_EQ(explanations.size(), int(std::size(cases))); // no two kinds read the same
}

TEST(ClerkMessage, GeneralErrorsShowTheirOwnTextAndForeignExceptionsAreUnexpected) {
    EXPECT_TRUE(kindExplanation(ErrorKind::General).isEmpty());
    EXPECT_EQ(clerkMessage(ListIndexError(-1)), "List index out of bounds (-1)");
    EXPECT_EQ(clerkMessage(ConversionError("'x' is not a valid floating point value")),
              "'x' is not a valid floating point value");
    EXPECT_EQ(clerkMessage(std::runtime_error("basic_string::_M_create")),
              unexpectedErrorMessage() + "\n\nbasic_string::_M_create");
    EXPECT_TRUE(unexpectedErrorMessage().startsWith("Непредвиденная"));
}
