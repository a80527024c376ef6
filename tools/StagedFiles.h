#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <vector>

// Files written under temporary names in their final folder and moved into place together, so that a
// failure leaves neither a half-written file nor only some of the files. Moving never replaces a file
// that exists by then.
class StagedFiles {
public:
    explicit StagedFiles(const QString& folder);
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
    std::vector<Entry> entries_;
};

// True when anything (a file, a folder, a link, even a dangling one) has the path.
bool pathIsTaken(const QString& path);
