// tembrio-cli paths / add-path / remove-path / scan, run in-process on an emptied data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "common/path_style.h"
#include "usecases/exit_class.h"
#include "index/index_database.h"
#include "search/memory_index.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/printers.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tembrio {
namespace {

using CliRun = test::TextRun;

class CliPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The commands work on the data folder: never the user's own.
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        QFile::remove(APP_DIR);
        ASSERT_TRUE(QDir(APP_DIR).removeRecursively());
        ASSERT_TRUE(tree_.isValid());
    }

    CliRun cli(const QStringList& words, const QString& working_folder = QString()) {
        const test::ScopedWorkingFolder in(working_folder);
        return test::as_text(test::run_cli_in_process(words));
    }

    QString data(const QString& name) const { return QDir(APP_DIR).filePath(name); }
    QString tree(const QString& relative) const { return tree_.filePath(relative); }
    // The scan folder file holding one folder, with the platform's line break.
    static QByteArray one_folder_file(const QString& folder) {
        const QByteArray line_break = LINE_BREAK;
        return "[" + line_break + "  \"" + folder.toUtf8() + "\"" + line_break + "]";
    }

    QTemporaryDir tree_;
};

TEST_F(CliPaths, AFirstRunPreparesTheDataFolderAndListsNothing) {
    const CliRun run = cli({"paths"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(test::read_file(data("scan_paths.json")), QByteArray("[]"));
    EXPECT_TRUE(QFileInfo(data("sounds.db")).isFile());
    EXPECT_FALSE(QFileInfo::exists(data("kontakt_config.json")));
}

TEST_F(CliPaths, AddPathStoresTheAbsoluteFolderAndRefusesAnExactDuplicate) {
    ASSERT_TRUE(QDir().mkpath(tree("Lib/Pack")));
    const QString lib = tree("Lib");

    CliRun run = cli({"add-path", "Lib/Pack/.."}, tree_.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Shown in the system's own form; stored as the folder chooser gives it.
    EXPECT_EQ(run.out, "已添加扫描路径：" + QDir::toNativeSeparators(lib) + "\n");
    EXPECT_EQ(test::read_file(data("scan_paths.json")), one_folder_file(lib));

    run = cli({"add-path", lib});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "该路径已存在\n");

    run = cli({"add-path", tree("missing")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith("文件夹不存在：")) << run.out.toStdString();

    ASSERT_TRUE(QDir().mkpath(tree("-dash")));
    run = cli({"add-path", "--", "-dash"}, tree_.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    run = cli({"paths"});
    EXPECT_EQ(run.out, QDir::toNativeSeparators(lib) + "\n" +
                           QDir::toNativeSeparators(tree("-dash")) + "\n");
}

// Windows names one folder in any letter case and with either separator: such a text is refused
// as already listed. On POSIX another letter case is another folder.
TEST_F(CliPaths, AnotherFormOfAListedFolderIsRefusedOnWindowsOnly) {
    ASSERT_TRUE(QDir().mkpath(tree("Lib")));
    const QString lib = tree("Lib");
    ASSERT_EQ(cli({"add-path", lib}).status, 0);
#ifdef _WIN32
    const CliRun run = cli({"add-path", QDir::toNativeSeparators(lib).toUpper() + "\\"});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, "该路径已存在\n");
    EXPECT_EQ(test::read_file(data("scan_paths.json")), one_folder_file(lib));
#else
    ASSERT_TRUE(QDir().mkpath(tree("LIB")));
    const CliRun run = cli({"add-path", tree("LIB")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(cli({"paths"}).out, lib + "\n" + tree("LIB") + "\n");
#endif
}

// remove-path finds a folder by the rule add-path refuses another form by: on Windows another
// letter case or separator removes the listed folder; elsewhere only the listed text does.
TEST_F(CliPaths, RemovePathTakesAListedTextOnly) {
    test::write_file(data("scan_paths.json"), "[\"D:/Libraries\", \"/x/Lib\"]");
#ifdef _WIN32
    {
        const CliRun other_form = cli({"remove-path", "d:\\libraries"});
        EXPECT_EQ(other_form.status, 0) << other_form.err.toStdString();
        EXPECT_EQ(other_form.out, QStringLiteral("已删除扫描路径：D:\\Libraries\n"));
        EXPECT_EQ(test::read_file(data("scan_paths.json")), one_folder_file("/x/Lib"));
        test::write_file(data("scan_paths.json"), "[\"D:/Libraries\", \"/x/Lib\"]");
    }
    CliRun run = cli({"remove-path", "d:/other"});
#else
    CliRun run = cli({"remove-path", "d:/libraries"});
#endif
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains(QDir::toNativeSeparators("d:/")))
        << run.out.toStdString();
    EXPECT_EQ(cli({"paths"}).out, QDir::toNativeSeparators("D:/Libraries\n/x/Lib\n"));

    run = cli({"remove-path", "D:/Libraries"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QDir::toNativeSeparators("已删除扫描路径：D:/Libraries\n"));
    EXPECT_EQ(test::read_file(data("scan_paths.json")), one_folder_file("/x/Lib"));
}

TEST_F(CliPaths, AFailedSaveExitsWithItsReason) {
    ASSERT_TRUE(QDir().mkpath(tree("Lib")));
    ASSERT_EQ(cli({"paths"}).status, 0);
    ASSERT_TRUE(QDir().mkpath(data("scan_paths.json.tmp")));
    const CliRun run = cli({"add-path", tree("Lib")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith("保存扫描路径失败：")) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(test::read_file(data("scan_paths.json")), QByteArray("[]"));
}

TEST_F(CliPaths, ScanReportsAsTheWindowDoes) {
    CliRun run = cli({"scan"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "请先添加扫描路径\n");
    EXPECT_EQ(run.err, QString());

    test::write_file(tree("Lib/readme.txt"), {});
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    run = cli({"scan"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "未找到任何 .nki 文件\n");
    EXPECT_EQ(run.err, "没有扫描到任何 .nki 文件，请检查路径层级和访问权限。\n");

    test::write_file(tree("Lib/Pack/a.nki"), {});
    test::write_file(tree("Lib/b.NKI"), {});
    run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "扫描完成，共写入 2 个 .nki 文件\n");
    std::vector<SoundEntry> stored = read_sounds(data("sounds.db"));
    std::sort(stored.begin(), stored.end(),
              [](const SoundEntry& a, const SoundEntry& b) { return a.name < b.name; });
    // The scan folder as stored (Qt's form), then the names as the scan joins them.
    const QString lib = tree("Lib");
    const QChar separator = path_separator(host_path_style());
    EXPECT_EQ(stored, (std::vector<SoundEntry>{
                          {"a", lib + separator + "Pack" + separator + "a.nki", "Pack"},
                          {"b", lib + separator + "b.NKI", "Lib"}}));
}

// A scan leaves the search index file of the rows it wrote beside the index; the next scan's
// rows make a new one.
TEST_F(CliPaths, ScanLeavesTheSearchIndexFileOfItsRows) {
    test::write_file(tree("Lib/Pack/a.nki"), {});
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    ASSERT_EQ(cli({"scan"}).status, 0);
    const QString db = data("sounds.db");
    const auto opened = [&db] {
        return MemoryIndexStore::open_index_file(db, MemoryIndexStore::database_state(db));
    };
    ASSERT_TRUE(opened());
    EXPECT_EQ(opened()->size(), 1u);
    test::write_file(tree("Lib/b.nki"), {});
    ASSERT_EQ(cli({"scan"}).status, 0);
    ASSERT_TRUE(opened());
    EXPECT_EQ(opened()->size(), 2u);
}

// As in the window: a scan folder that is not there keeps its rows and is named.
TEST_F(CliPaths, ScanKeepsTheInstrumentsOfAScanFolderThatIsNotThere) {
    test::write_file(tree("A/one.nki"), {});
    test::write_file(tree("B/Pack/two.nki"), {});
    ASSERT_EQ(cli({"add-path", tree("A")}).status, 0);
    ASSERT_EQ(cli({"add-path", tree("B")}).status, 0);
    ASSERT_EQ(cli({"scan"}).status, 0);
    ASSERT_TRUE(QDir().rename(tree("B"), tree("B away")));

    CliRun run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Named with the system's separators, as `paths` lists it.
    EXPECT_EQ(run.out, "扫描完成，共写入 2 个 .nki 文件。未找到扫描路径：" + native_path(tree("B")) +
                           "，其中的音色保留上次的索引\n");
    const QChar separator = path_separator(host_path_style());
    EXPECT_EQ(read_sounds(data("sounds.db")),
              (std::vector<SoundEntry>{
                  {"one", tree("A") + separator + "one.nki", "A"},
                  {"two", tree("B") + separator + "Pack" + separator + "two.nki", "Pack"}}));

    ASSERT_EQ(cli({"remove-path", tree("B")}).status, 0);
    run = cli({"scan"});
    EXPECT_EQ(run.out, "扫描完成，共写入 1 个 .nki 文件\n");
    EXPECT_EQ(read_sounds(data("sounds.db")).size(), size_t(1));
}

// Another connection holds the write lock: the schema check still passes (it only reads), the
// replacement waits out the busy timeout and fails; the previous rows stay.
TEST_F(CliPaths, AFailedReplacementExitsWithItsReason) {
    test::write_file(tree("Lib/a.nki"), {});
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    const std::vector<SoundEntry> previous{{"Old", "/old/Old.nki", "old"}};
    replace_sounds(data("sounds.db"), previous);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(data("sounds.db").toUtf8().constData(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(raw, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const CliRun run = cli({"scan"});
    ASSERT_EQ(sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    holder.reset();

    // A lock held by another program has its own exit status, and the window's message.
    EXPECT_EQ(run.status, EXIT_LOCKED);
    EXPECT_TRUE(run.err.startsWith("写入索引失败：")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("另一个程序正在使用索引，请稍后再试")))
        << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("扫描完成"));
    EXPECT_EQ(read_sounds(data("sounds.db")), previous);
}

TEST_F(CliPaths, ABlockedDataFolderFailsEveryCommand) {
    test::write_file(APP_DIR, "a file where the folder belongs");
    for (const char* command : {"paths", "scan"}) {
        const CliRun run = cli({command});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_FALSE(run.err.isEmpty()) << command;
    }
}

#ifndef _WIN32
// Runs tembrio-cli with its standard error on a terminal (a pseudo-terminal) and its standard
// output on a pipe; gives what each received.
// The program inherits this process's environment, data folder included.
test::ProcessRun cli_with_terminal_stderr(const QStringList& words) {
    test::ProcessRun run;
    int master = -1;
    int slave = -1;
    int out_pipe[2];
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(out_pipe) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const QByteArray program = test::cli_program().toLocal8Bit();
    std::vector<QByteArray> args{program};
    for (const QString& w : words) args.push_back(w.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDERR_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        close(master);
        close(slave);
        close(out_pipe[0]);
        close(out_pipe[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    close(out_pipe[1]);
    // The terminal side first: the program writes little there, and its end (EIO once the
    // program has closed the terminal) comes with the program's end.
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.err.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    for (;;) {
        const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(master);
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#endif

// On a terminal the scan shows its progress on standard error, on one line rewritten in
// place and ended before the outcome; standard output gets the outcome only. (Redirected,
// standard error stays empty: ScanReportsAsTheWindowDoes.)
TEST_F(CliPaths, ScanShowsProgressOnATerminalOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "pseudo-terminals are a POSIX facility";
#else
    for (int i = 0; i < 3; ++i) test::write_file(tree(QStringLiteral("Lib/P%1/a.nki").arg(i)), {});
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    const test::ProcessRun run = cli_with_terminal_stderr({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), "扫描完成，共写入 3 个 .nki 文件\n");
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.startsWith("\r正在扫描音色：已找到 ")) << err.toStdString();
    // The terminal turns the final line feed into CR LF.
    EXPECT_TRUE(err.endsWith("个 .nki 文件\r\n")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_EQ(read_sounds(data("sounds.db")).size(), 3u);
#endif
}

}  // namespace
}  // namespace tembrio
