#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder that tests work in; removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file in the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    // Names of the entries in the folder, sorted.
    QStringList entries() const;

private:
    QTemporaryDir dir_;
};
