/*
 * Tests for StagedFiles, whose stage() hands out a hidden temporary path for a final name and
 * whose publish() renames every staged file to its final name. The tests check four things: the
 * returned list of final paths, cleanup by the destructor when nothing is published, refusal to
 * replace a name that became occupied, and the order of the sync callback given to the
 * constructor.
 */
#include "StagedFiles.h"
#include "platform/errors/AppError.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void fill(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE in a helper returns only from the helper, so the calling test goes on; the bytes
    // reach the file when QFile closes at scope end.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // A missing or unreadable file yields an empty array, so a comparison fails instead of
    // throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StagedFiles, TemporariesAreHiddenAndPublishedTogether) {
    TempFolder folder;
    StagedFiles staged(folder.path());
    fill(staged.stage("a.db"), "первый");
    fill(staged.stage("b.db"), "второй");
    // Before publish(), only dot-prefixed (hidden) temporaries exist in the folder.
    for (const QString& entry : folder.entries())
        EXPECT_TRUE(entry.startsWith('.')) << entry.toStdString();

    EXPECT_EQ(staged.publish(), (QStringList{folder.file("a.db"), folder.file("b.db")}));
    EXPECT_EQ(folder.entries(), (QStringList{"a.db", "b.db"}));
    EXPECT_EQ(contents(folder.file("a.db")), QByteArray("первый"));
    EXPECT_EQ(contents(folder.file("b.db")), QByteArray("второй"));
}

TEST(StagedFiles, AnUnpublishedBuildLeavesNothing) {
    TempFolder folder;
    {
        StagedFiles staged(folder.path());
        fill(staged.stage("a.db"), "первый");
    }
    // The destructor of an unpublished StagedFiles removed its temporary.
    EXPECT_TRUE(folder.entries().isEmpty());
}

// A file that appears while the others are built is kept, and the files moved before it are taken back.
TEST(StagedFiles, PublishingNeverReplacesAFileAndUndoesTheFilesAlreadyMoved) {
    TempFolder folder;
    {
        StagedFiles staged(folder.path());
        fill(staged.stage("a.db"), "первый");
        fill(staged.stage("b.db"), "второй");
        // Occupies b.db's final name after staging but before publish().
        folder.write("b.db", "появился позже");

        try {
            staged.publish();
            ADD_FAILURE() << "publish replaced b.db";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Файл %1 уже существует").arg(folder.file("b.db")));
        }
    }
    EXPECT_EQ(folder.entries(), QStringList{"b.db"});
    EXPECT_EQ(contents(folder.file("b.db")), QByteArray("появился позже"));
}

// Each file reaches the disk under its temporary name, with its content, before any final name exists;
// the folder (holding the new names) after the last one is published.
TEST(StagedFiles, FilesAreFlushedBeforeTheyArePublished) {
    TempFolder folder;
    QStringList calls;
    StagedFiles staged(folder.path(), [&](const QString& path) {
        // For a temporary, parts 1–2 of its dot-separated name give the final name, as the
        // expected "a.db …" entries show; " after" or " before" records whether a.db already
        // exists under its final name.
        QString call = path == folder.path() ? "folder" : QFileInfo(path).fileName().section('.', 1, 2);
        call += folder.entries().contains("a.db") ? " after" : " before";
        if (path != folder.path())
            call += " " + QString::fromUtf8(contents(path));
        calls << call;
        // Still performs the real sync, so only recording is added.
        syncToDisk(path);
    });
    fill(staged.stage("a.db"), "первый");
    fill(staged.stage("b.db"), "второй");
    staged.publish();
    EXPECT_EQ(calls, (QStringList{"a.db before первый", "b.db before второй", "folder after"}));
    // A missing path makes syncToDisk throw AppError.
    EXPECT_THROW(syncToDisk(folder.file("none")), AppError);
}

} // namespace
