#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Flushes a file or folder to the disk (fsync); raises AppError when the system can't.
void syncToDisk(const QString& path);

// Files written under temporary names in their final folder and moved into place together, so that a
// failure leaves neither a half-written file nor only some of the files. Moving never replaces a file
// that exists by then. Each file is flushed to the disk before it gets its final name, and the folder
// after, so that a power cut never leaves a final name on an incomplete file.
class StagedFiles {
public:
    using Sync = std::function<void(const QString& path)>;
    explicit StagedFiles(const QString& folder, Sync sync = syncToDisk);
    // Removes the temporary files of an unfinished build.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Creates an empty temporary file beside finalName and returns its path.
    QString stage(const QString& finalName);
    // Moves every staged file to its final name and returns the final paths. If one can't be moved,
    // the files already moved are removed again and AppError is raised.
    QStringList publish();

private:
    struct Entry {
        QString tempPath;
        QString finalPath;
    };
    void removeTemporaries();

    QDir folder_;
    Sync sync_;
    std::vector<Entry> entries_;
};

// True when anything (a file, a folder, a link, even a dangling one) has the path.
bool pathIsTaken(const QString& path);
