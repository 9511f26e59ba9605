// Opening only regular files: a FIFO, a pipe, a device or a folder under a file's name is
// refused at once, never waited on.
#include "common/regular_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/support/fifo.h"

#ifdef _WIN32
#include "common/windows_api.h"
#endif

namespace tembrio {
namespace {

// Checks that open_regular_file opens an ordinary file for reading and tells apart what exists but
// is no regular file (not_a_file) from what cannot be opened at all (cannot_open). The refusals
// cover folders, devices, FIFOs and, on Windows, named pipes. A FIFO could block the caller, so
// that call runs under a time limit.
TEST(RegularFile, OpensARegularFileAndReadsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8("温暖.nki"));
    {
        // The inner block closes the writer, which flushes its buffer, before the file is opened
        // again.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("hello");
    }
    QFile file;
    ASSERT_EQ(open_regular_file(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered),
              RegularFileOpen::opened);
    EXPECT_EQ(file.size(), 5);
    EXPECT_EQ(file.readAll(), QByteArray("hello"));
}

TEST(RegularFile, RefusesWhatIsNoRegularFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.nki"));
    struct Case {
        QString path;
        RegularFileOpen expected;
    };
    const Case cases[] = {
        {dir.filePath("Folder.nki"), RegularFileOpen::not_a_file},
        {dir.filePath("missing.nki"), RegularFileOpen::cannot_open},
        {QString(), RegularFileOpen::cannot_open},
#ifdef _WIN32
        {QStringLiteral("NUL"), RegularFileOpen::not_a_file},
#else
        {QStringLiteral("/dev/null"), RegularFileOpen::not_a_file},
#endif
    };
    for (const Case& c : cases) {
        // A new QFile for each case, so isOpen() tells of this call alone.
        QFile file;
        EXPECT_EQ(open_regular_file(file, c.path), c.expected) << c.path.toStdString();
        EXPECT_FALSE(file.isOpen()) << c.path.toStdString();
    }
}

TEST(RegularFile, AFifoWithoutAWriterIsRefusedAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("x.nki");
    if (!test::make_fifo(fifo)) GTEST_SKIP() << "no FIFOs in this file system";
    // Starts as the wrong answer, so a call that never stores its result cannot pass.
    RegularFileOpen answer = RegularFileOpen::opened;
    // A plain blocking open of a FIFO for reading waits until a writer comes, and none does here;
    // the limit turns such a wait into a failure.
    ASSERT_TRUE(test::finishes_within(
        [&] {
            QFile file;
            answer = open_regular_file(file, fifo);
        },
        fifo));
    EXPECT_EQ(answer, RegularFileOpen::not_a_file);
}

#ifdef _WIN32
TEST(RegularFile, ANamedPipeIsRefused) {
    // The process id keeps test runs at the same time from sharing a pipe name.
    const QString name =
        QStringLiteral("\\\\.\\pipe\\tembrio-regular-file-test-%1").arg(GetCurrentProcessId());
    const HANDLE server =
        CreateNamedPipeW(reinterpret_cast<const wchar_t*>(name.utf16()), PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    QFile file;
    // EXPECT rather than ASSERT, so that a failure still reaches CloseHandle.
    EXPECT_EQ(open_regular_file(file, name), RegularFileOpen::not_a_file);
    CloseHandle(server);
}
#endif

}  // namespace
}  // namespace tembrio
