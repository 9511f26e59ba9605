// The mapping and file status unit, on each platform: bytes as written, a file that goes away
// or is replaced while mapped, and a status that agrees with Qt's file information.
#include "common/mapped_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

namespace tembrio {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(MappedFile, HoldsTheFilesBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i) bytes.append(char(i * 7));
    write(path, bytes);
    const auto mapped = MappedFile::open(path);
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->size(), std::size_t(bytes.size()));
    EXPECT_EQ(std::memcmp(mapped->data(), bytes.constData(), std::size_t(bytes.size())), 0);
}

TEST(MappedFile, AnEmptyFileMapsToNoBytesAndNoFileToNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty"));
    write(path, QByteArray());
    const auto empty = MappedFile::open(path);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_FALSE(MappedFile::open(dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(MappedFile::open(dir.path()));  // a folder
}

// Another file put in its place (the way a new index file is written) leaves the mapped bytes
// as they were; where the system refuses the replacement (Windows, while it is mapped), the
// old file stays too.
TEST(MappedFile, KeepsItsBytesWhenTheFileIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.bin"));
    const QString next = dir.filePath(QStringLiteral("next.bin"));
    write(path, QByteArray(5000, 'a'));
    write(next, QByteArray(7000, 'b'));
    const auto mapped = MappedFile::open(path);
    ASSERT_TRUE(mapped);
    const bool replaced = QFile::remove(path) && QFile::rename(next, path);
    ASSERT_EQ(mapped->size(), 5000u);
    for (std::size_t i = 0; i < mapped->size(); ++i) ASSERT_EQ(mapped->data()[i], 'a');
    if (replaced) {
        const auto again = MappedFile::open(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->size(), 7000u);
    }
}

TEST(FileStatus, AgreesWithQtsFileInformation) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.nki"));
    write(path, QByteArray(1234, 'x'));
    // A time with milliseconds, the way a file copied from elsewhere may carry it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(1600000000123LL, Qt::UTC),
                              QFileDevice::FileModificationTime));
    f.close();
    const std::optional<FileStatus> status = file_status(path);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 1234);
    EXPECT_TRUE(status->regular);
    EXPECT_EQ(status->changed_ms(), QFileInfo(path).lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(status->changed_ms(), 1600000000123LL);

    const std::optional<FileStatus> folder = file_status(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->regular);
    EXPECT_FALSE(file_status(dir.filePath(QStringLiteral("none"))));
}

// A write changes the status: the size, or the time of change.
TEST(FileStatus, TellsAWriteApart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    write(path, QByteArray(100, 'x'));
    const std::optional<FileStatus> before = file_status(path);
    write(path, QByteArray(200, 'y'));
    EXPECT_NE(file_status(path), before);
}

}  // namespace
}  // namespace tembrio
