#pragma once

#include <QString>

// Makes a file that this process really can't write, the superuser included (it ignores permissions):
// the file system's immutable attribute where the file system and the process's privileges allow it;
// for an ordinary user, plain read-only permissions. Undone when the object goes, so the file can be
// written and removed again.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString& path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    // False when no way worked here; whyNot() then says why (for GTEST_SKIP).
    bool ok() const { return how_ != How::None; }
    QString whyNot() const { return whyNot_; }

private:
    enum class How { None, Immutable, Permissions };
    void undo();
    QString path_;
    How how_ = How::None;
    QString whyNot_;
};
