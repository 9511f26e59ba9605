#include "messages/failure_texts.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "settings/file_replace.h"
#include "settings/scan_folder_file.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using nlohmann::json;
using test::read_file;
using test::write_file;

// --- Data folder -------------------------------------------------------------------------------

TEST(AppDir, FollowsAppdataOrHomeWithEachPlatformsSeparator) {
    struct Case {
        std::optional<QString> appdata;
        QString home;
        PathStyle style;
        QString expected;
    };
    const std::vector<Case> cases = {
        // POSIX
        {std::nullopt, "/home/mei", PathStyle::posix, "/home/mei/Tembrio"},
        {QString(), "/home/mei", PathStyle::posix, "Tembrio"},  // defined but empty: relative
        {QString(""), "/home/mei", PathStyle::posix, "Tembrio"},
        {QString("/data/roaming"), "/home/mei", PathStyle::posix, "/data/roaming/Tembrio"},
        {QString("/"), "/home/mei", PathStyle::posix, "/Tembrio"},
        {QString("/data/roaming/"), "/home/mei", PathStyle::posix, "/data/roaming/Tembrio"},
        // Windows: every "/" of the base becomes "\"
        {std::nullopt, "C:/Users/Mei", PathStyle::windows, "C:\\Users\\Mei\\Tembrio"},
        {QString(""), "C:/Users/Mei", PathStyle::windows, "Tembrio"},
        {QString("C:\\Users\\Mei\\AppData\\Roaming"), "C:/Users/Mei", PathStyle::windows,
         "C:\\Users\\Mei\\AppData\\Roaming\\Tembrio"},
        {QString("C:/Users/Mei/AppData/Roaming"), "C:/Users/Mei", PathStyle::windows,
         "C:\\Users\\Mei\\AppData\\Roaming\\Tembrio"},
        {QString("D:/Data\\Roaming/"), "C:/Users/Mei", PathStyle::windows,
         "D:\\Data\\Roaming\\Tembrio"},
        {QString("D:\\"), "C:/Users/Mei", PathStyle::windows, "D:\\Tembrio"},
        {QString("D:/"), "C:/Users/Mei", PathStyle::windows, "D:\\Tembrio"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_app_dir(c.appdata, c.home, c.style), c.expected)
            << "APPDATA=" << (c.appdata ? c.appdata->toStdString() : "<undefined>")
            << " home=" << c.home.toStdString();
    }
}

TEST(AppDir, ConstantsLieInTheFolderNamedByAppdata) {
    // The test runs with APPDATA set to its own folder.
    ASSERT_TRUE(qEnvironmentVariableIsSet("APPDATA"));
    const QString base = qEnvironmentVariable("APPDATA");
    const QChar sep = QDir::separator();  // the platform's own, as the data folder is joined
    EXPECT_EQ(APP_DIR, base + sep + "Tembrio");
    EXPECT_EQ(DB, base + sep + "Tembrio" + sep + "sounds.db");
    EXPECT_EQ(PATH_FILE, base + sep + "Tembrio" + sep + "scan_paths.json");
    EXPECT_EQ(KONTAKT_CONFIG_FILE, base + sep + "Tembrio" + sep + "kontakt_config.json");
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::fresh_folder_for_current_test();
        ASSERT_TRUE(QFileInfo(dir).isDir());
    }
    QString dir;
};

TEST_F(SettingsFiles, EnsureDirCreatesMissingParentsAndAcceptsAnExistingFolder) {
    const QString nested = dir + "/a/b/c";
    ensure_dir(nested);
    EXPECT_TRUE(QFileInfo(nested).isDir());
    write_file(nested + "/keep.txt", "x");
    ensure_dir(nested);
    EXPECT_EQ(read_file(nested + "/keep.txt"), "x");
}

TEST_F(SettingsFiles, EnsureDirFailsWhenAFileStandsInTheWay) {
    write_file(dir + "/blocker", "not a folder");
    for (const QString& target : QStringList{dir + "/blocker", dir + "/blocker/inner/Tembrio"}) {
        try {
            ensure_dir(target);
            ADD_FAILURE() << "no failure for " << target.toStdString();
        } catch (const SettingsError& e) {
            const std::string what = failure_text(e).toStdString();
            EXPECT_NE(what.find("blocker”是文件，不是文件夹"), std::string::npos) << what;
        }
    }
    EXPECT_EQ(read_file(dir + "/blocker"), "not a folder");
}

#ifndef _WIN32
// The data folder holds the index and the settings: the folder itself is made private, whatever
// the process's umask; the parents it makes are the system's usual folders.
TEST_F(SettingsFiles, EnsureDirMakesTheFolderItselfForTheOwnerOnly) {
    const QString nested = dir + "/parent/Tembrio";
    ensure_dir(nested);
    const auto mode = [](const QString& path) {
        return std::filesystem::status(QFile::encodeName(path).toStdString()).permissions() &
               std::filesystem::perms::all;
    };
    EXPECT_EQ(mode(nested), std::filesystem::perms::owner_all);
    EXPECT_NE(mode(dir + "/parent") & std::filesystem::perms::owner_all,
              std::filesystem::perms::none);

    // A folder that is there already is left as it is.
    const QString existing = dir + "/existing";
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_TRUE(QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
    const auto before = mode(existing);
    ensure_dir(existing);
    EXPECT_EQ(mode(existing), before);
}
#endif

#ifdef __linux__
// A small file system of its own (tmpfs), mounted for the test; the test is skipped where this
// process may not mount (not root, or no right to mount in a container).
class SmallDisk {
public:
    explicit SmallDisk(const QString& at) : at_(at) {
        QDir().mkpath(at);
        mounted_ = run({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", at});
    }
    ~SmallDisk() {
        if (mounted_) run({"umount", at_});
    }
    bool mounted() const { return mounted_; }
    bool make_read_only() { return run({"mount", "-o", "remount,ro", at_}); }
    // Writes files until the file system has no room left.
    void fill() {
        for (int i = 0;; ++i) {
            QFile file(at_ + QStringLiteral("/filler-%1").arg(i));
            if (!file.open(QIODevice::WriteOnly)) return;
            const QByteArray block(4096, 'f');
            while (file.write(block) == block.size() && file.flush()) {
            }
            file.close();
            if (file.size() == 0) return;
        }
    }

private:
    static bool run(const QStringList& command) {
        if (geteuid() != 0) return false;
        QProcess process;
        process.start(command.front(), command.mid(1));
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    QString at_;
    bool mounted_ = false;
};

// What the user can act on is said in words: a full disk, a disk that is read-only.
TEST_F(SettingsFiles, AFullOrReadOnlyDiskIsNamedInTheFailure) {
    const QString at = dir + "/disk";
    SmallDisk disk(at);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const auto failure_of = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const SettingsError& e) {
            return failure_text(e).toStdString();
        }
        return std::string("no failure");
    };
    ASSERT_EQ(failure_of([&] { safe_save_json(at + "/before.json", json::array({"x"})); }),
              "no failure");
    disk.fill();
    const json big = json::array({std::string(100000, 'x')});
    const std::string full = failure_of([&] { safe_save_json(at + "/scan_paths.json", big); });
    EXPECT_NE(full.find("磁盘空间不足"), std::string::npos) << full;
    EXPECT_EQ(full.find("Unknown error"), std::string::npos) << full;

    ASSERT_TRUE(disk.make_read_only());
    const std::string read_only =
        failure_of([&] { safe_save_json(at + "/before.json", json::array()); });
    EXPECT_NE(read_only.find("磁盘是只读的"), std::string::npos) << read_only;
    EXPECT_EQ(read_only.find("没有权限"), std::string::npos) << read_only;
    const std::string folder = failure_of([&] { ensure_dir(at + "/Tembrio"); });
    EXPECT_NE(folder.find("磁盘是只读的"), std::string::npos) << folder;
    EXPECT_EQ(read_file(at + "/before.json"), "[\n  \"x\"\n]");
}

TEST_F(SettingsFiles, ALockFileThatCannotBeMadeSaysWhy) {
    try {
        const SettingsFileLock lock(dir + "/gone/scan_paths.json", 0);
        ADD_FAILURE() << "locked";
    } catch (const SettingsError& e) {
        const std::string what = failure_text(e).toStdString();
        EXPECT_NE(what.find("无法创建锁文件"), std::string::npos) << what;
        EXPECT_NE(what.find("不存在"), std::string::npos) << what;
    }
}
#endif

// --- Nesting -----------------------------------------------------------------------------------

// `levels` nested arrays (or objects with the member "a") around one number.
QByteArray nested_json(int levels, bool objects, bool closed = true) {
    QByteArray text;
    text.reserve(levels * 6 + 1);
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\": " : "[";
    text += "1";
    if (closed) {
        for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    }
    return text;
}

void on_small_stack(const std::function<void()>& work) { test::run_on_small_stack(work); }

TEST_F(SettingsFiles, NestingDeeperThanTheLimitIsInvalidAndTheFileStaysAsItIs) {
    const QString file = dir + "/deep.json";
    struct Case {
        const char* why;
        QByteArray text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"arrays at the limit", nested_json(MAX_JSON_DEPTH, false), true},
        {"objects at the limit", nested_json(MAX_JSON_DEPTH, true), true},
        {"arrays one past the limit", nested_json(MAX_JSON_DEPTH + 1, false), false},
        {"objects one past the limit", nested_json(MAX_JSON_DEPTH + 1, true), false},
        {"brackets inside texts do not count", "[\"" + QByteArray(1000, '[') + "\\\"\", \"{{{\"]",
         true},
        {"a million arrays", nested_json(1000000, false), false},
        {"a million objects", nested_json(1000000, true), false},
        {"a million arrays never closed", nested_json(1000000, false, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_file(file, c.text);
        json value;
        on_small_stack([&] { value = safe_load_json(file, json("default")); });
        if (c.valid) {
            EXPECT_EQ(value, json::parse(c.text.toStdString()));
        } else {
            EXPECT_EQ(value, json("default"));
        }
        EXPECT_EQ(read_file(file), c.text);
    }
}

TEST_F(SettingsFiles, DeepScanFolderAndKontaktFilesReadAsDefaults) {
    for (const bool objects : {false, true}) {
        const QByteArray text = nested_json(1000000, objects);
        const QString list = dir + "/scan_paths.json";
        write_file(list, text);
        QStringList folders{"not read"};
        on_small_stack([&] { folders = read_scan_folders(list); });
        EXPECT_TRUE(folders.isEmpty());
        EXPECT_EQ(read_file(list), text);
    }
}

// --- Scan folder file --------------------------------------------------------------------------

// Copies of the program adding folders at once: each add reads the list under the lock it
// writes with, so none is lost.
TEST_F(SettingsFiles, EditsAtOnceOfTheScanFolderListEachKeepTheirChange) {
    const QString file = dir + "/scan_paths.json";
    ensure_scan_folder_file(file);
    constexpr int WRITERS = 10;
    std::vector<std::future<bool>> writers;
    for (int i = 0; i < WRITERS; ++i) {
        writers.push_back(std::async(std::launch::async, [&file, i] {
            const QString folder = QStringLiteral("/libraries/%1").arg(i);
            return edit_scan_folders(file,
                                     [&](QStringList& folders) {
                                         folders.append(folder);
                                         return true;
                                     })
                .changed;
        }));
    }
    for (auto& writer : writers) EXPECT_TRUE(writer.get());
    QStringList folders = read_scan_folders(file);
    folders.sort();
    QStringList expected;
    for (int i = 0; i < WRITERS; ++i) expected.append(QStringLiteral("/libraries/%1").arg(i));
    expected.sort();
    EXPECT_EQ(folders, expected);
}

// Making the empty list of a first start waits for a writer that holds the file and then finds
// its list there: the list is not replaced by an empty one.
TEST_F(SettingsFiles, MakingAMissingListFileKeepsAListSavedMeanwhile) {
    const QString file = dir + "/scan_paths.json";
    const QByteArray saved = "[\"/saved/meanwhile\"]";
    std::future<void> ensure;
    {
        const SettingsFileLock writer(file);
        ensure = std::async(std::launch::async, [&file] { ensure_scan_folder_file(file); });
        // Gives the other thread time to find no file and wait for the lock; in either order
        // the saved list must stay.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_file(file, saved);
    }
    ensure.get();
    EXPECT_EQ(read_file(file), saved);
}

TEST_F(SettingsFiles, AnEditThatChangesNothingWritesNothingAndGivesTheFilesList) {
    const QString file = dir + "/scan_paths.json";
    const QByteArray text = "[\"/a\",\"/b\"]";  // not the text form a save writes
    write_file(file, text);
    QStringList seen;
    const ScanFolderEdit edit = edit_scan_folders(file, [&](QStringList& folders) {
        seen = folders;
        return false;
    });
    EXPECT_EQ(seen, (QStringList{"/a", "/b"}));
    EXPECT_EQ(edit.folders, (QStringList{"/a", "/b"}));
    EXPECT_FALSE(edit.changed);
    EXPECT_EQ(read_file(file), text);
}

TEST_F(SettingsFiles, ScanFolderFileIsCreatedEmptyOnlyWhenMissing) {
    const QString file = dir + "/scan_paths.json";
    ensure_scan_folder_file(file);
    EXPECT_EQ(read_file(file), "[]");
    write_file(file, "[\"D:\\\\音色\"]");
    ensure_scan_folder_file(file);
    EXPECT_EQ(read_file(file), "[\"D:\\\\音色\"]") << "an existing list was replaced";
}

TEST_F(SettingsFiles, ScanFolderFileKeepsTextsInOrderAndDropsEverythingElse) {
    struct Case {
        const char* why;
        QByteArray bytes;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"texts in file order", "[\"B:\\\\b\", \"A:\\\\a\"]", {"B:\\b", "A:\\a"}},
        {"elements that are not texts", "[1, \"x\", null, [\"y\"], {\"z\": 1}, \"\"]", {"x", ""}},
        {"an object", "{\"a\": \"b\"}", {}},
        {"a text", "\"D:\\\\音色\"", {}},
        {"invalid JSON", "[\"x\",", {}},
    };
    const QString file = dir + "/scan_paths.json";
    for (const Case& c : cases) {
        write_file(file, c.bytes);
        EXPECT_EQ(read_scan_folders(file), c.expected) << c.why;
    }
    EXPECT_EQ(read_scan_folders(dir + "/missing.json"), QStringList());
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing.json"));
}

TEST_F(SettingsFiles, ScanFolderFileIsWrittenInTheSettingsTextForm) {
    const QString file = dir + "/scan_paths.json";
    const QStringList folders{"D:\\Libraries\\弦乐 Strings", "/home/mei/音色库"};
    write_scan_folders(file, folders);
    EXPECT_EQ(
        read_file(file).toStdString(),
        format_json(json::array({"D:\\Libraries\\弦乐 Strings", "/home/mei/音色库"}), LINE_BREAK));
    EXPECT_EQ(read_scan_folders(file), folders);
    write_scan_folders(file, {});
    EXPECT_EQ(read_file(file), "[]");
}

// --- Reading -----------------------------------------------------------------------------------

TEST_F(SettingsFiles, LoadGivesTheDefaultForEveryUnusableFileAndLeavesItUnchanged) {
    const json fallback = {{"fallback", true}};
    enum class Kind { Missing, Folder, Bytes };
    struct Case {
        const char* name;
        Kind kind;
        QByteArray bytes;
        json expected;  // null: the fallback
    };
    const std::vector<Case> cases = {
        {"missing", Kind::Missing, {}, nullptr},
        {"folder", Kind::Folder, {}, nullptr},
        {"empty", Kind::Bytes, "", nullptr},
        {"white space only", Kind::Bytes, " \r\n\t", nullptr},
        {"byte-order mark", Kind::Bytes, "\xEF\xBB\xBF[\"a\"]", nullptr},
        {"latin-1 byte in a string", Kind::Bytes, "[\"caf\xE9\"]", nullptr},
        {"overlong slash", Kind::Bytes, "[\"\xC0\xAF\"]", nullptr},
        {"encoded surrogate", Kind::Bytes, "[\"\xED\xA0\x80\"]", nullptr},
        {"cut-off sequence", Kind::Bytes, "[\"\xE5\xBC\"]", nullptr},
        {"trailing text", Kind::Bytes, "[\"a\"] x", nullptr},
        {"two values", Kind::Bytes, "[1][2]", nullptr},
        {"comment", Kind::Bytes, "// note\n[1]", nullptr},
        {"unclosed", Kind::Bytes, "{\"kontakt_exe\": \"a\"", nullptr},
        {"lone escaped surrogate", Kind::Bytes, "[\"\\ud800\"]", nullptr},
        {"valid with white space around", Kind::Bytes, " \r\n[\"D:\\\\音色\", 1]\r\n ",
         json::array({"D:\\音色", 1})},
        {"valid string", Kind::Bytes, "\"just text\"", "just text"},
        {"valid empty object", Kind::Bytes, "{}", json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name + ".json";
        if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (c.kind == Kind::Bytes) {
            write_file(path, c.bytes);
        }

        const json got = safe_load_json(path, fallback);

        EXPECT_EQ(got, c.expected.is_null() ? fallback : c.expected) << got.dump();
        switch (c.kind) {
            case Kind::Missing:
                EXPECT_FALSE(QFileInfo::exists(path)) << "reading created the file";
                break;
            case Kind::Folder:
                EXPECT_TRUE(QFileInfo(path).isDir());
                break;
            case Kind::Bytes:
                EXPECT_EQ(read_file(path), c.bytes) << "reading changed the file";
                break;
        }
    }
}

// --- Writing -----------------------------------------------------------------------------------

TEST(FormatJson, WritesTheExactTextForm) {
    struct Case {
        const char* name;
        json data;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"two scan folders", json::array({"D:\\Libraries\\弦乐 Strings", "/home/mei/音色库"}),
         "[\n  \"D:\\\\Libraries\\\\弦乐 Strings\",\n  \"/home/mei/音色库\"\n]"},
        {"kontakt object",
         {{"kontakt_exe", "C:\\Program Files\\Native Instruments\\Kontakt 7\\Kontakt 7.exe"}},
         "{\n  \"kontakt_exe\": \"C:\\\\Program Files\\\\Native Instruments\\\\Kontakt "
         "7\\\\Kontakt "
         "7.exe\"\n}"},
        {"empty list", json::array(), "[]"},
        {"empty object", json::object(), "{}"},
        {"nested, with empty containers inside",
         {{"a", json::array()}, {"b", {{"c", json::array({1, json::object(), "x"})}}}},
         "{\n  \"a\": [],\n  \"b\": {\n    \"c\": [\n      1,\n      {},\n      \"x\"\n    ]\n  "
         "}\n}"},
        {"escapes: quote, backslash and control characters only",
         json::array({std::string("q\"b\\t\tn\nc\x01 del\x7F / é 中")}),
         "[\n  \"q\\\"b\\\\t\\tn\\nc\\u0001 del\x7F / é 中\"\n]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_json(c.data, "\n"), c.expected) << c.name;
    }
}

TEST(FormatJson, UsesTheGivenLineBreakBetweenLinesOnly) {
    const json data = json::array({"a\nb", json::array({"c"})});
    EXPECT_EQ(format_json(data, "\r\n"), "[\r\n  \"a\\nb\",\r\n  [\r\n    \"c\"\r\n  ]\r\n]");
}

TEST_F(SettingsFiles, SaveWritesThePlatformFormAndReplacesTheTarget) {
    const QString path = dir + "/scan_paths.json";
    write_file(path, QByteArray(4096, 'o'));           // longer previous content
    write_file(path + ".tmp", QByteArray(8192, 'j'));  // stale temporary file
    const json data = json::array({"D:\\音色\\Strings", "E:\\Bass"});

    safe_save_json(path, data);

    EXPECT_EQ(read_file(path).toStdString(), format_json(data, LINE_BREAK));
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
    EXPECT_EQ(safe_load_json(path, nullptr), data);
#ifdef _WIN32
    EXPECT_EQ(read_file(path), "[\r\n  \"D:\\\\音色\\\\Strings\",\r\n  \"E:\\\\Bass\"\r\n]");
#else
    EXPECT_EQ(read_file(path), "[\n  \"D:\\\\音色\\\\Strings\",\n  \"E:\\\\Bass\"\n]");
#endif
}

#ifndef _WIN32
TEST_F(SettingsFiles, SavedFileIsReadableAndWritableByTheOwnerOnly) {
    namespace fs = std::filesystem;
    const QString path = dir + "/kontakt_config.json";
    write_file(path, "{}");
    fs::permissions(path.toStdString(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    safe_save_json(path, json::object());
    EXPECT_EQ(fs::status(path.toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST_F(SettingsFiles, FailedSaveThrowsAndKeepsThePreviousContent) {
    const QString path = dir + "/scan_paths.json";
    write_file(path, "[\n  \"old\"\n]");
    ASSERT_TRUE(QDir().mkpath(path + ".tmp"));  // a folder where the temporary file must go
    try {
        safe_save_json(path, json::array({"new"}));
        FAIL() << "save reported success";
    } catch (const SettingsError& e) {
        EXPECT_NE(failure_text(e).toStdString().find("scan_paths.json.tmp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(path), "[\n  \"old\"\n]");
}

TEST_F(SettingsFiles, SaveAfterTheDataFolderWasRemovedFailsAndDoesNotCreateIt) {
    ASSERT_TRUE(QDir(APP_DIR).removeRecursively());
    EXPECT_THROW(safe_save_json(PATH_FILE, json::array()), SettingsError);
    EXPECT_FALSE(QFileInfo::exists(APP_DIR));
}

// --- Writers of one file at once ----------------------------------------------------------------

// Threads stand in for other processes: each save takes the file's lock as another process
// would, so no save fails, every save leaves one whole value, and nothing is left beside it.
TEST_F(SettingsFiles, SavesAtOnceOfOneFileEachLeaveOneWholeValue) {
    const QString path = dir + "/scan_paths.json";
    constexpr int WRITERS = 8;
    // Few saves each: all of them together stay far below the lock's wait even where a save is
    // slow (tens of milliseconds under Wine on a busy machine), so no writer can be kept out
    // for the whole wait by the others' turns.
    constexpr int SAVES = 3;
    std::vector<std::string> failures(WRITERS);
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([&, w] {
            try {
                for (int i = 0; i < SAVES; ++i) {
                    // Values of different lengths, so a mixed or cut file cannot pass as one.
                    safe_save_json(path, json::array({std::string(std::size_t(w * 50 + i), 'x')}));
                }
            } catch (const SettingsError& e) {
                failures[std::size_t(w)] = failure_text(e).toStdString();
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    for (int w = 0; w < WRITERS; ++w) EXPECT_EQ(failures[std::size_t(w)], "") << "writer " << w;

    const json saved = safe_load_json(path, nullptr);
    ASSERT_TRUE(saved.is_array()) << read_file(path).toStdString();
    EXPECT_EQ(read_file(path).toStdString(), format_json(saved, LINE_BREAK));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"scan_paths.json"});
}

TEST_F(SettingsFiles, TheLockOfAFileIsHeldByOneAtATimeAndGoesWithItsHolder) {
    const QString path = dir + "/custom_terms.json";
    {
        const SettingsFileLock held(path);
        EXPECT_EQ(held.path(), path);
        try {
            const SettingsFileLock second(path, 0);
            FAIL() << "a second holder took the lock";
        } catch (const SettingsError& e) {
            EXPECT_NE(failure_text(e).toStdString().find("正在写入"), std::string::npos) << e.what();
        }
        // The holder saves through its lock.
        safe_save_json(held, json::object());
        EXPECT_EQ(read_file(path), "{}");
    }
    EXPECT_NO_THROW(SettingsFileLock(path, 0));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"custom_terms.json"});
}

// --- Replacing a file another program reads -----------------------------------------------------

// Another copy of the program (or any reader) holds the target open as Qt opens files: without
// delete sharing on Windows, which blocks the rename there until the reader closes it.
TEST_F(SettingsFiles, ReplaceWaitsForAReaderThatClosesTheTarget) {
    const QString target = dir + "/scan_paths.json";
    const QString fresh = dir + "/scan_paths.json.tmp";
    write_file(target, "old");
    write_file(fresh, "new");
    QFile reader(target);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    // The reader lets go from its own thread once the first attempt was refused; the retry
    // waits for that, so the test does not depend on timing.
    std::promise<void> refused;
    std::promise<void> closed;
    std::thread reading_copy([&reader, refused_once = refused.get_future(), &closed]() mutable {
        refused_once.wait();
        reader.close();
        closed.set_value();
    });
    int retries = 0;
    const auto reason = replace_file(fresh, target, [&] {
        if (++retries == 1) {
            refused.set_value();
            closed.get_future().wait();
        }
    });
    if (retries == 0) refused.set_value();  // never refused: the reader can stop now
    reading_copy.join();

    EXPECT_EQ(reason, std::nullopt) << reason->toStdString();
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(QFileInfo::exists(fresh));
#ifdef _WIN32
    EXPECT_EQ(retries, 1) << "the open reader did not block the first attempt";
#else
    EXPECT_EQ(retries, 0) << "a rename on POSIX is not blocked by readers";
#endif
}

TEST_F(SettingsFiles, ReplaceBlockedThroughoutFailsAndKeepsBothFiles) {
#ifndef _WIN32
    GTEST_SKIP() << "a rename on POSIX is not blocked by readers";
#endif
    const QString target = dir + "/scan_paths.json";
    const QString fresh = dir + "/scan_paths.json.tmp";
    write_file(target, "[\n  \"old\"\n]");
    write_file(fresh, "new");
    QFile reader(target);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    int retries = 0;
    const auto reason = replace_file(fresh, target, [&] { ++retries; });
    ASSERT_NE(reason, std::nullopt) << "replaced a file another handle holds";
    EXPECT_FALSE(reason->isEmpty());
    EXPECT_GT(retries, 1) << "gave up without retrying";
    EXPECT_EQ(read_file(target), "[\n  \"old\"\n]");
    EXPECT_EQ(read_file(fresh), "new");

    // A save reports the failure as any other, and the reader still sees the old content.
    EXPECT_THROW(safe_save_json(target, json::array({"newer"})), SettingsError);
    EXPECT_EQ(safe_load_json(target, nullptr), json::array({"old"}));
    EXPECT_EQ(reader.readAll(), "[\n  \"old\"\n]");
}

// --- Kontakt setting ---------------------------------------------------------------------------

class KontaktSetting : public SettingsFiles {
protected:
    void SetUp() override {
        SettingsFiles::SetUp();
        QFile::remove(KONTAKT_CONFIG_FILE);
        exe = dir + "/Kontakt 7.exe";
        write_file(exe, "MZ");
    }
    QString exe;
};

TEST_F(KontaktSetting, AnythingButAnObjectWithAStringNamingAFileGivesNoExecutable) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool is_object;
    };
    // A path as a JSON string: Windows paths hold backslashes.
    const auto json_text = [](const QString& text) {
        return QByteArray::fromStdString(json(text.toStdString()).dump());
    };
    const QByteArray path_json = json_text(exe);
    const std::vector<Case> cases = {
        {"array", "[" + path_json + "]", false},
        {"string", path_json, false},
        {"number", "7", false},
        {"null", "null", false},
        {"no member", "{\"other\": " + path_json + "}", true},
        {"member null", "{\"kontakt_exe\": null}", true},
        {"member false", "{\"kontakt_exe\": false}", true},
        {"member zero", "{\"kontakt_exe\": 0}", true},
        {"member empty string", "{\"kontakt_exe\": \"\"}", true},
        {"member blank string", "{\"kontakt_exe\": \" \\u3000\\t\"}", true},
        {"member empty array", "{\"kontakt_exe\": []}", true},
        {"member array with the path", "{\"kontakt_exe\": [" + path_json + "]}", true},
        {"member true", "{\"kontakt_exe\": true}", true},
        {"member names a folder", "{\"kontakt_exe\": " + json_text(dir) + "}", true},
        {"member names a deleted file", "{\"kontakt_exe\": " + json_text(dir + "/gone.exe") + "}",
         true},
        {"member with NUL", "{\"kontakt_exe\": " + json_text(exe + QChar(u'\0') + "x") + "}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(KONTAKT_CONFIG_FILE, c.bytes);
        const json config = load_kontakt_config();
        EXPECT_TRUE(config.is_object());
        EXPECT_EQ(config.empty(), !c.is_object);
        EXPECT_EQ(get_saved_kontakt_executable(), QString());
        EXPECT_EQ(read_file(KONTAKT_CONFIG_FILE), c.bytes) << "the settings file was rewritten";
    }
}

TEST_F(KontaktSetting, SavedPathIsTrimmedOnSaveAndOnRead) {
    save_kontakt_executable(" \t" + exe + "\u3000 ");
    EXPECT_EQ(read_file(KONTAKT_CONFIG_FILE).toStdString(),
              format_json({{"kontakt_exe", exe.toStdString()}}, LINE_BREAK));
    EXPECT_EQ(get_saved_kontakt_executable(), exe);

    // Spaces added by hand are removed when read.
    write_file(KONTAKT_CONFIG_FILE,
               QByteArray::fromStdString(
                   json{{"kontakt_exe", "\u3000 " + exe.toStdString() + "\n"}}.dump()));
    EXPECT_EQ(get_saved_kontakt_executable(), exe);
}

TEST_F(KontaktSetting, ADeepFileHoldsNoExecutableAndStaysAsItIs) {
    for (const bool objects : {false, true}) {
        // The executable's member sits in the outermost object, where a shallow file has it.
        QByteArray text = "{\"kontakt_exe\": \"" + exe.toUtf8() +
                          "\", \"x\": " + nested_json(1000000, objects) + "}";
        write_file(KONTAKT_CONFIG_FILE, text);
        json config = json("not read");
        QString saved = "not read";
        on_small_stack([&] {
            config = load_kontakt_config();
            saved = get_saved_kontakt_executable();
        });
        EXPECT_EQ(config, json::object());
        EXPECT_EQ(saved, QString());
        EXPECT_EQ(read_file(KONTAKT_CONFIG_FILE), text);
    }
}

TEST_F(KontaktSetting, SaveWritesOnlyTheOneMember) {
    write_file(KONTAKT_CONFIG_FILE, "{\"kontakt_exe\": \"old\", \"theme\": \"dark\"}");
    save_kontakt_executable(exe);
    EXPECT_EQ(load_kontakt_config(), json({{"kontakt_exe", exe.toStdString()}}));

    save_kontakt_executable(QString());
    EXPECT_EQ(load_kontakt_config(), json({{"kontakt_exe", ""}}));
    EXPECT_EQ(get_saved_kontakt_executable(), QString());
}

}  // namespace
}  // namespace tembrio
