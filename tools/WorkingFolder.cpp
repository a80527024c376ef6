#include "WorkingFolder.h"

#include "BuildConnection.h"
#include "DemoAccounting.h"
#include "StagedFiles.h"
#include "platform/errors/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {

// Column widths document the values kept there (spreadsheet column letters, row numbers, "1"/"0" flags);
// SQLite does not enforce them.
const char* const kFormatsTable =
    "CREATE TABLE db (FKontrID VARCHAR(10), Frow VARCHAR(10), Funic VARCHAR(10), Fname VARCHAR(10), "
    "Fed VARCHAR(10), Fkolvo VARCHAR(10), Fsum VARCHAR(10), FTD VARCHAR(10), Fart VARCHAR(10), "
    "FWho VARCHAR(1), FKP VARCHAR(1), FCountry VARCHAR(10), FDF VARCHAR(1), FNameF VARCHAR(10), "
    "FRowF VARCHAR(10))";

const char* const kAnalogTable =
    "CREATE TABLE db (Aid INTEGER PRIMARY KEY AUTOINCREMENT, AkontrID VARCHAR(10), "
    "AidTOVkontr VARCHAR(255), AidTOV VARCHAR(255))";

using Builder = std::function<void(BuildConnection&)>;

struct PlannedFile {
    QString name;
    Builder build;
};

Builder singleTable(const char* statement) {
    return [statement](BuildConnection& db) { db.exec(statement); };
}

std::vector<PlannedFile> plannedFiles(const WorkingFolderOptions& options) {
    std::vector<PlannedFile> files = {{kFormatsFileName, singleTable(kFormatsTable)},
                                      {kAnalogFileName, singleTable(kAnalogTable)}};
    if (options.demo) {
        const int goodsCount = options.goodsCount;
        files.push_back({kAccountingFileName,
                         [goodsCount](BuildConnection& db) { buildDemoAccountingDatabase(db, goodsCount); }});
    }
    return files;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void checkOptions(const WorkingFolderOptions& options) {
    if (options.demo && (options.goodsCount < 0 || options.goodsCount > kMaxDemoGoodsCount))
        throw AppError(QStringLiteral("Число товаров должно быть от 0 до %1, а не %2")
                           .arg(kMaxDemoGoodsCount)
                           .arg(options.goodsCount));
}

void checkFolder(const QString& folder) {
    if (folder.isEmpty())
        throw AppError(QStringLiteral("Не указана папка"));
    if (pathIsTaken(folder) && !QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("%1 не является папкой").arg(shown(folder)));
}

void refuseExistingFiles(const QDir& folder, const std::vector<PlannedFile>& files) {
    for (const PlannedFile& file : files) {
        const QString path = folder.filePath(file.name);
        if (pathIsTaken(path))
            throw AppError(QStringLiteral("Файл %1 уже существует").arg(shown(path)));
    }
}

// Makes the folder when it is missing and takes it away again unless the work is kept.
class FolderGuard {
public:
    explicit FolderGuard(const QString& folder) : folder_(folder), made_(!QFileInfo(folder).isDir()) {
        if (made_ && !QDir().mkpath(folder))
            throw AppError(QStringLiteral("Не удалось создать папку %1").arg(shown(folder)));
    }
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
    BuildConnection db(staged.stage(file.name), shown(folder.filePath(file.name)));
    file.build(db);
    db.close();
}

} // namespace

QStringList createWorkingFolder(const QString& folder, const WorkingFolderOptions& options) {
    checkOptions(options);
    checkFolder(folder);
    const QDir dir(folder);
    const std::vector<PlannedFile> files = plannedFiles(options);
    refuseExistingFiles(dir, files);

    FolderGuard guard(folder);
    QStringList created;
    {
        StagedFiles staged(dir.absolutePath());
        for (const PlannedFile& file : files)
            buildFile(staged, dir, file);
        created = staged.publish();
    }
    guard.keep();
    return created;
}
