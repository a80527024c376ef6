// Files that are not what they seem, against the real headless office: what loads as no document, what
// loads through a foreign filter and what opens read-only must never be taken for a spreadsheet that can
// be saved in place. Also an office that is missing or does not start.
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/OfficeTestProfile.h"
#include "support/TempFolder.h"
#include "support/UnwritableFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Stores a one-cell spreadsheet under `path` with the given filter and extra store properties.
void storeSheet(const QString& path, const QString& filter,
                const std::vector<std::pair<QString, OleVariant>>& extra = {}) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.RequireConnected();
    calc.LoadDocument(QString(), {loHidden}, 0);
    calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1"))->SetString(QStringLiteral("Молоко"));
    OleVariant properties = OleVariant::array();
    auto add = [&](const QString& name, const OleVariant& value) {
        OleVariant record = calc.ServiceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                     {QStringLiteral("com.sun.star.beans.PropertyValue")});
        record.put(QStringLiteral("Name"), name);
        record.put(QStringLiteral("Value"), value);
        properties.redim(properties.highBound() + 1);
        properties.setElement(properties.highBound(), record);
    };
    add(QStringLiteral("FilterName"), filter);
    for (const auto& [name, value] : extra)
        add(name, value);
    calc.Document.call(QStringLiteral("StoreToURL"), {FileNameToURL(path), properties});
    calc.CloseDocument();
}

struct Outcome {
    bool loads;        // RequireDocument passes
    bool savesInPlace; // CanSaveInPlace answers true
    QString why;       // the reason given when it does not
};

class DocumentTrust : public ::testing::Test {
protected:
    // Loads the file as the analysis does and reports what the model says of it; the file stays as it was.
    Outcome check(const QString& path) {
        const QByteArray before = digest(path);
        TOOCalc calc;
        calc.SetConnected(true);
        calc.RequireConnected();
        calc.LoadDocument(path, {loHidden}, 0);
        Outcome outcome{true, false, {}};
        try {
            calc.RequireDocument(path);
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::DocumentUnreadable);
            EXPECT_TRUE(e.text().contains(QStringLiteral("«%1»").arg(path))) << qPrintable(e.text());
            outcome.loads = false;
        }
        if (outcome.loads)
            outcome.savesInPlace = calc.CanSaveInPlace(path, &outcome.why);
        if (calc.Document.isDispatch())
            calc.CloseDocument();
        else
            calc.SetConnected(false);
        EXPECT_EQ(digest(path), before) << "the file is left as it was";
        return outcome;
    }
    TempFolder folder;
};

TEST_F(DocumentTrust, SpreadsheetsReadWithTheirOwnFilterSaveInPlace) {
    const QString xls = folder.file(QStringLiteral("накладная.xls"));
    const QString ods = folder.file(QStringLiteral("накладная.ods"));
    const QString upper = folder.file(QStringLiteral("НАКЛАДНАЯ.XLS"));
    // Both of the office's Office Open XML filters write what it reads back through the first.
    const QString xlsx = folder.file(QStringLiteral("накладная.xlsx"));
    const QString strict = folder.file(QStringLiteral("ooxml.XLSX"));
    storeSheet(xls, QStringLiteral("MS Excel 97"));
    storeSheet(ods, QStringLiteral("calc8"));
    storeSheet(upper, QStringLiteral("MS Excel 97"));
    storeSheet(xlsx, QStringLiteral("Calc MS Excel 2007 XML"));
    storeSheet(strict, QStringLiteral("Calc Office Open XML"));
    for (const QString& path : {xls, ods, upper, xlsx, strict}) {
        const Outcome outcome = check(path);
        EXPECT_TRUE(outcome.loads) << qPrintable(path);
        EXPECT_TRUE(outcome.savesInPlace) << qPrintable(path + ": " + outcome.why);
        EXPECT_TRUE(outcome.why.isEmpty());
    }
}

TEST_F(DocumentTrust, AFileReadThroughAnotherFilterIsNotSavedInPlace) {
    const QString html = folder.write(
        QStringLiteral("html.xls"),
        QStringLiteral("<html><body><table><tr><td>Молоко</td><td>3</td></tr></table></body></html>")
            .toUtf8());
    Outcome outcome = check(html);
    EXPECT_TRUE(outcome.loads) << "an HTML table reads as a spreadsheet";
    EXPECT_FALSE(outcome.savesInPlace);
    EXPECT_EQ(outcome.why, QStringLiteral("файл в формате HTML сохранён не будет"));

    const QString odsNamedXls = folder.file(QStringLiteral("ods.xls"));
    storeSheet(odsNamedXls, QStringLiteral("calc8"));
    outcome = check(odsNamedXls);
    EXPECT_TRUE(outcome.loads);
    EXPECT_FALSE(outcome.savesInPlace);
    EXPECT_EQ(outcome.why, QStringLiteral("файл в формате OpenDocument (.ods) сохранён не будет"));

    // An .xlsx name holding another spreadsheet format, and the other way round.
    const std::pair<const char*, const char*> misnamed[] = {
        {"ods.xlsx", "calc8"}, {"xls.xlsx", "MS Excel 97"}, {"xlsx.xls", "Calc MS Excel 2007 XML"}};
    const QString misnamedWhy[] = {
        QStringLiteral("файл в формате OpenDocument (.ods) сохранён не будет"),
        QStringLiteral("файл в формате Excel 97–2003 (.xls) сохранён не будет"),
        QStringLiteral("файл в формате Excel 2007 и новее (.xlsx) сохранён не будет")};
    for (int i = 0; i < 3; ++i) {
        const QString path = folder.file(QString::fromUtf8(misnamed[i].first));
        storeSheet(path, QString::fromLatin1(misnamed[i].second));
        outcome = check(path);
        EXPECT_TRUE(outcome.loads) << misnamed[i].first;
        EXPECT_FALSE(outcome.savesInPlace) << misnamed[i].first;
        EXPECT_EQ(outcome.why, misnamedWhy[i]);
    }

    const QString csv = folder.write(QStringLiteral("text.xls"), "4607001234567;Молоко;3\n");
    outcome = check(csv);
    EXPECT_TRUE(outcome.loads);
    EXPECT_FALSE(outcome.savesInPlace);
    EXPECT_EQ(outcome.why, QStringLiteral("файл в формате текста (CSV) сохранён не будет"));

    // A spreadsheet whose name the store would change (a file without extension gets ".ods").
    const QString bare = folder.file(QStringLiteral("накладная"));
    storeSheet(bare, QStringLiteral("calc8"));
    outcome = check(bare);
    EXPECT_TRUE(outcome.loads);
    EXPECT_FALSE(outcome.savesInPlace);
    EXPECT_EQ(outcome.why, QStringLiteral("файл без расширения был бы сохранён под другим именем"));
}

TEST_F(DocumentTrust, AFileTheOfficeOpensAsAnotherKindOfDocumentIsRefused) {
    // The office takes a .txt file for a text document whatever it holds: without the word processor
    // installed that gives no document, with it a text document. Neither is a spreadsheet.
    const QString txt = folder.file(QStringLiteral("накладная.txt"));
    storeSheet(txt, QStringLiteral("calc8"));
    EXPECT_FALSE(check(txt).loads);
}

TEST_F(DocumentTrust, APasswordProtectedOrDamagedFileLoadsAsNoDocumentAndIsNamed) {
    const QString protectedFile = folder.file(QStringLiteral("с паролем.ods"));
    storeSheet(protectedFile, QStringLiteral("calc8"),
               {{QStringLiteral("Password"), QStringLiteral("секрет")}});
    EXPECT_FALSE(check(protectedFile).loads);

    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    const QString damaged =
        folder.write(QStringLiteral("повреждён.xls"), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + garbage);
    const Outcome outcome = check(damaged);
    EXPECT_FALSE(outcome.loads && outcome.savesInPlace) << "a damaged .xls is never written back";
    EXPECT_FALSE(outcome.why.isEmpty() && outcome.loads);
}

TEST_F(DocumentTrust, AReadOnlyDocumentIsNotSavedInPlace) {
    const QString recommended = folder.file(QStringLiteral("только чтение.ods"));
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1"))->SetString(QStringLiteral("Молоко"));
    calc.Document.call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.document.Settings")})
        .put(QStringLiteral("LoadReadonly"), true);
    calc.SaveDocumentAs(recommended, QString());
    calc.CloseDocument();
    Outcome outcome = check(recommended);
    EXPECT_TRUE(outcome.loads);
    EXPECT_FALSE(outcome.savesInPlace);
    EXPECT_EQ(outcome.why, QStringLiteral("файл открыт только для чтения"));

    // Loaded read-only on purpose, as the colours are read back.
    const QString plain = folder.file(QStringLiteral("обычный.xls"));
    storeSheet(plain, QStringLiteral("MS Excel 97"));
    TOOCalc reader;
    reader.SetConnected(true);
    reader.LoadDocument(plain, {loHidden, loReadOnly}, 0);
    QString why;
    EXPECT_FALSE(reader.CanSaveInPlace(plain, &why));
    EXPECT_EQ(why, QStringLiteral("файл открыт только для чтения"));
    reader.CloseDocument();
}

// Also as the superuser, who ignores read-only permissions: the file is made immutable then.
TEST_F(DocumentTrust, AFileThisProcessCannotWriteIsNotSavedInPlace) {
    for (const auto& [name, filter] :
         {std::pair{"без права записи.xls", "MS Excel 97"}, std::pair{"без права записи.ods", "calc8"},
          std::pair{"без права записи.xlsx", "Calc MS Excel 2007 XML"}}) {
        const QString locked = folder.file(QString::fromUtf8(name));
        storeSheet(locked, QString::fromLatin1(filter));
        const UnwritableFile unwritable(locked);
        if (!unwritable.ok())
            GTEST_SKIP() << unwritable.whyNot().toStdString();
        const Outcome outcome = check(locked);
        EXPECT_TRUE(outcome.loads) << name;
        EXPECT_FALSE(outcome.savesInPlace) << name;
        EXPECT_FALSE(outcome.why.isEmpty()) << name;
    }
}

TEST(OfficeConnection, RequireConnectedNamesWhatWasMissingOrDidNotStart) {
    TOOCalc calc;
    try {
        calc.RequireConnected();
        FAIL() << "never connected";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OfficeNotStarted);
    }

    struct Case {
        QString program;
        ErrorKind kind;
        QString detail;
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/program/soffice.bin"), ErrorKind::OfficeMissing,
         QStringLiteral("/nonexistent/program/soffice.bin")},
        {QStringLiteral("/bin/false"), ErrorKind::OfficeNotStarted, QStringLiteral("exit code 1")},
    };
    for (const Case& c : cases) {
        office::setProgramPath(c.program);
        calc.SetConnected(true);
        office::setProgramPath(QString());
        try {
            calc.RequireConnected();
            FAIL() << qPrintable(c.program);
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), c.kind) << qPrintable(c.program);
            EXPECT_TRUE(e.text().contains(c.detail)) << qPrintable(e.text());
            EXPECT_TRUE(e.text().contains(QStringLiteral("com.sun.star.ServiceManager")))
                << qPrintable(e.text());
        }
    }
    calc.SetConnected(true);
    EXPECT_NO_THROW(calc.RequireConnected());
    calc.SetConnected(false);
}

TEST(OfficeConnection, RequireDocumentWithoutALoadNamesTheFile) {
    TOOCalc calc;
    try {
        calc.RequireDocument(QStringLiteral("/data/накладная.xls"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::DocumentUnreadable);
        EXPECT_EQ(e.text(), QStringLiteral("Файл «/data/накладная.xls» не удалось открыть."));
    }
}

} // namespace
