/*
 * Builds a working folder in one step that either completes or leaves the folder as it was.
 * createWorkingFolder checks the options and the folder, plans the database files, and refuses if
 * any target name is already taken. It then makes the folder if needed and writes every file under
 * a temporary name through StagedFiles: the SQLite tables through BuildConnection, then optionally
 * the invoices, the server load and the server config. Only then does it publish them all
 * together. If anything throws, StagedFiles removes its temporaries and FolderGuard removes a
 * folder it made itself.
 */
#include "WorkingFolder.h"

#include "BuildConnection.h"
#include "DemoAccounting.h"
#include "DemoInvoices.h"
#include "DemoXlsxInvoice.h"
#include "StagedFiles.h"
#include "platform/errors/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

namespace {

// Column widths document the values kept there (spreadsheet column letters, row numbers, "1"/"0" flags);
// SQLite does not enforce them.
const char* const kFormatsTable =
    "CREATE TABLE db (FKontrID VARCHAR(10), Frow VARCHAR(10), Funic VARCHAR(10), Fname VARCHAR(10), "
    "Fed VARCHAR(10), Fkolvo VARCHAR(10), Fsum VARCHAR(10), FTD VARCHAR(10), Fart VARCHAR(10), "
    "FWho VARCHAR(1), FKP VARCHAR(1), FCountry VARCHAR(10), FDF VARCHAR(1), FNameF VARCHAR(10), "
    "FRowF VARCHAR(10))";

// Aid is filled by SQLite, so insertDemoAnalogs binds only the other three columns.
const char* const kAnalogTable =
    "CREATE TABLE db (Aid INTEGER PRIMARY KEY AUTOINCREMENT, AkontrID VARCHAR(10), "
    "AidTOVkontr VARCHAR(255), AidTOV VARCHAR(255))";

using Builder = std::function<void(BuildConnection&)>;

// The file name within the folder, and the builder that fills a connection opened on that file's
// staged temporary path.
struct PlannedFile {
    QString name;
    Builder build;
};

// Invoices count only together with demo, so invoices without demo gives neither demo rows in the
// local tables nor invoice files.
bool withInvoices(const WorkingFolderOptions& options) {
    return options.demo && options.invoices;
}

// Values are bound by position, so every row from demoFormatRows and demoXlsxFormatRow must hold
// exactly 15 strings, in the order of the column list.
void insertDemoFormats(BuildConnection& db) {
    QSqlQuery insert =
        db.prepare("insert into db (FKontrID, Frow, Funic, Fname, Fed, Fkolvo, Fsum, FTD, Fart, "
                   "FWho, FKP, FCountry, FDF, FNameF, FRowF) "
                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QList<QStringList> rows = demoFormatRows();
    rows << demoXlsxFormatRow();
    for (const QStringList& row : rows) {
        for (const QString& value : row)
            insert.addBindValue(value);
        db.execPrepared(insert);
    }
}

void insertDemoAnalogs(BuildConnection& db) {
    QSqlQuery insert = db.prepare("insert into db (AkontrID, AidTOVkontr, AidTOV) values (?, ?, ?)");
    for (const DemoAnalog& analog : demoAnalogs()) {
        insert.addBindValue(analog.kontrId);
        insert.addBindValue(analog.theirCode);
        insert.addBindValue(analog.shopId);
        db.execPrepared(insert);
    }
}

// The returned builder always creates the table and adds the demo rows only when withRows is set;
// with it unset the table stays empty. Capturing by value keeps the builder valid after this call
// returns.
Builder tableWithRows(const char* statement, void (*insertRows)(BuildConnection&), bool withRows) {
    return [=](BuildConnection& db) {
        db.exec(statement);
        if (withRows)
            insertRows(db);
    };
}

// The two local tables are always planned. The accounting SQLite file is planned only for demo
// without a server, because with a server the demo data goes there instead. goodsCount is copied
// so the builder does not depend on options.
std::vector<PlannedFile> plannedFiles(const WorkingFolderOptions& options) {
    const bool rows = withInvoices(options);
    std::vector<PlannedFile> files = {
        {kFormatsFileName, tableWithRows(kFormatsTable, insertDemoFormats, rows)},
        {kAnalogFileName, tableWithRows(kAnalogTable, insertDemoAnalogs, rows)}};
    if (options.demo && !options.server) {
        const int goodsCount = options.goodsCount;
        files.push_back({kAccountingFileName,
                         [goodsCount](BuildConnection& db) { buildDemoAccountingDatabase(db, goodsCount); }});
    }
    return files;
}

// The alias's configuration for the server (no password: the program asks at start).
QByteArray serverConfig(const AliasSettings& server) {
    // With an empty host, port 0 and an empty user, the text holds only the section header and the
    // Driver and Database lines.
    QString text = QStringLiteral("[%1]\nDriver=QPSQL\nDatabase=%2\n").arg(Engine::kAlias, server.database);
    if (!server.host.isEmpty())
        text += QStringLiteral("Host=%1\n").arg(server.host);
    if (server.port > 0)
        text += QStringLiteral("Port=%1\n").arg(server.port);
    if (!server.user.isEmpty())
        text += QStringLiteral("User=%1\n").arg(server.user);
    return text.toUtf8();
}

// A short write or a failed flush counts as failure. Flushing to the disk happens later, when
// StagedFiles publishes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw AppError(QStringLiteral("Не удалось записать %1: %2").arg(path, file.errorString()));
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void checkOptions(const WorkingFolderOptions& options) {
    // goodsCount is checked only with demo, since it is unused otherwise; 0 and kMaxDemoGoodsCount
    // are both accepted.
    if (options.demo && (options.goodsCount < 0 || options.goodsCount > kMaxDemoGoodsCount))
        throw AppError(QStringLiteral("Число товаров должно быть от 0 до %1, а не %2")
                           .arg(kMaxDemoGoodsCount)
                           .arg(options.goodsCount));
}

void checkFolder(const QString& folder) {
    if (folder.isEmpty())
        throw AppError(QStringLiteral("Не указана папка"));
    // A missing folder is accepted because FolderGuard will make it; any other non-folder entry,
    // including a dangling link, is refused.
    if (pathIsTaken(folder) && !QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("%1 не является папкой").arg(shown(folder)));
}

QStringList invoiceNames(const WorkingFolderOptions& options) {
    if (!withInvoices(options))
        return {};
    return {kDemoXlsInvoice, kDemoOdsInvoice, kDemoHtmlInvoice, kDemoCustomsFile, kDemoXlsxInvoice};
}

// Every name is checked before anything is written, so a refusal changes nothing. The config file
// is checked only when a server is given.
void refuseExistingFiles(const QDir& folder, const std::vector<PlannedFile>& files,
                         const QStringList& invoices, const WorkingFolderOptions& options) {
    QStringList names;
    for (const PlannedFile& file : files)
        names << file.name;
    names << invoices;
    if (options.server)
        names << Engine::kConfigFile;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (pathIsTaken(path))
            throw AppError(QStringLiteral("Файл %1 уже существует").arg(shown(path)));
    }
}

// Makes the folder when it is missing and takes it away again unless the work is kept.
class FolderGuard {
public:
    // made_ records whether the folder was missing before mkpath, so the destructor removes only a
    // folder this guard created.
    explicit FolderGuard(const QString& folder) : folder_(folder), made_(!QFileInfo(folder).isDir()) {
        if (made_ && !QDir().mkpath(folder))
            throw AppError(QStringLiteral("Не удалось создать папку %1").arg(shown(folder)));
    }
    // rmdir removes only an empty folder; it relies on StagedFiles having already removed its
    // temporaries.
    ~FolderGuard() {
        if (made_ && !kept_)
            QDir().rmdir(folder_);
    }
    void keep() { kept_ = true; }

private:
    QString folder_;
    bool made_;
    bool kept_ = false;
};

void buildFile(StagedFiles& staged, const QDir& folder, const PlannedFile& file) {
    // The connection writes to the temporary path, while the final path is shown to the user.
    BuildConnection db(staged.stage(file.name), shown(folder.filePath(file.name)));
    file.build(db);
    // The database is closed before publishing, so the file on disk is complete when it is moved
    // into place.
    db.close();
}

void copyFile(const QString& from, const QString& to) {
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Не удалось скопировать %1 в %2").arg(shown(from), shown(to)));
    // The whole source file is read into memory and written to the target in one call.
    const QByteArray bytes = source.readAll();
    if (target.write(bytes) != bytes.size() || !target.flush())
        throw AppError(QStringLiteral("Не удалось записать %1: %2").arg(shown(to), target.errorString()));
}

// The demonstration invoices, staged with the other files. The office writes the spreadsheets into a
// temporary folder first, so that an office that fails halfway leaves no staged file behind.
void writeInvoices(StagedFiles& staged, const WorkingFolderOptions& options) {
    writeHtmlTable(staged.stage(kDemoHtmlInvoice), demoHtmlRows());
    // The scratch folder and the spreadsheets in it are deleted when writeInvoices returns, both
    // on success and on failure.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw AppError(QStringLiteral("Не удалось создать временную папку: %1").arg(scratch.errorString()));
    const QString xls = scratch.filePath(QStringLiteral("invoice.xls"));
    const QString ods = scratch.filePath(QStringLiteral("invoice.ods"));
    const QString customs = scratch.filePath(QStringLiteral("customs.xls"));
    const QString xlsx = scratch.filePath(QStringLiteral("invoice.xlsx"));
    try {
        writeSpreadsheet(xls, demoXlsRows());
        writeSpreadsheet(ods, demoOdsRows());
        writeSpreadsheet(customs, demoCustomsRows());
        writeSpreadsheet(xlsx, demoXlsxRows());
    } catch (const AppError& e) {
        if (options.note)
            options.note(
                QStringLiteral(
                    "Демонстрационные накладные %1, %2, %3 и файл ГТД %4 не созданы: офисный пакет "
                    "LibreOffice не установлен или не работает. Установите пакет libreoffice-calc-nogui и "
                    "создайте рабочую папку заново. Остальные файлы созданы.\nПодробности: %5")
                    .arg(kDemoXlsInvoice, kDemoOdsInvoice, kDemoXlsxInvoice, kDemoCustomsFile, e.text()));
        return;
    }
    // Copying starts only after all four spreadsheets were written, so they are staged all
    // together or not at all.
    copyFile(xls, staged.stage(kDemoXlsInvoice));
    copyFile(ods, staged.stage(kDemoOdsInvoice));
    copyFile(customs, staged.stage(kDemoCustomsFile));
    copyFile(xlsx, staged.stage(kDemoXlsxInvoice));
}

} // namespace

QStringList createWorkingFolder(const QString& folder, const WorkingFolderOptions& options) {
    checkOptions(options);
    checkFolder(folder);
    const QDir dir(folder);
    const std::vector<PlannedFile> files = plannedFiles(options);
    // All checks run before any side effect, so a refusal leaves the disk untouched.
    refuseExistingFiles(dir, files, invoiceNames(options), options);

    // The guard is declared outside the inner block, so StagedFiles is destroyed first and removes
    // its temporaries; only then can the guard's rmdir find the folder empty.
    FolderGuard guard(folder);
    QStringList created;
    {
        StagedFiles staged(dir.absolutePath());
        for (const PlannedFile& file : files)
            buildFile(staged, dir, file);
        if (withInvoices(options))
            writeInvoices(staged, options);
        if (options.server) {
            // Last, so that a refusal of the server leaves no file behind; the load is one transaction.
            if (options.demo) {
                // The server is loaded before publish, so a refusal from the server throws before
                // any final file appears.
                BuildConnection db(*options.server);
                buildDemoAccountingDatabase(db, options.goodsCount);
                db.close();
            }
            writeFile(staged.stage(Engine::kConfigFile), serverConfig(*options.server));
        }
        created = staged.publish();
    }
    // This line is reached only after publish succeeded, so a folder made for this build is kept
    // only when its files exist.
    guard.keep();
    return created;
}
