#include "index/library_scan.h"

#include <gtest/gtest.h>

#include "index/folder_listing.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <span>
#include <system_error>
#include <vector>

#include "index/folder_listing.h"
#include "index/index_database.h"
#include "kontakt/kontakt_launcher.h"
#include "messages/messages.h"
#include "tests/support/file_links.h"
#include "tests/support/test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {

void PrintTo(const SoundEntry& e, std::ostream* os) {
    *os << "{" << e.name.toStdString() << ", " << e.path.toStdString() << ", "
        << e.library.toStdString() << "}";
}

namespace {

namespace fs = std::filesystem;

fs::path fs_path(const QString& text) { return fs::path(text.toStdU16String()); }

// A relative path written with "/" in the host's style, as the walk joins names.
QString host_form(QString relative) {
    return relative.replace(u'/', path_separator(host_path_style()));
}

class LibraryScan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    void TearDown() override {
        for (auto link = links_.rbegin(); link != links_.rend(); ++link) {
            EXPECT_TRUE(test::remove_link(*link)) << link->toStdString();
        }
    }

    QString root() const { return tmp_.path(); }
    // Where the walk finds `relative` below the test's folder: the folder's text, then names
    // joined with the host's separator.
    QString at(const QString& relative) const {
        return root() + path_separator(host_path_style()) + host_form(relative);
    }

    QString file(const QString& relative) {
        test::write_file(at(relative), QByteArray());
        return at(relative);
    }
    QString folder(const QString& relative) {
        EXPECT_TRUE(QDir().mkpath(at(relative)));
        return at(relative);
    }
    // Marks the test skipped where no link can be made; the test then returns (IsSkipped).
    void link(const QString& target, const QString& relative_link) {
        const QString reason = test::make_link(target, at(relative_link));
        if (!reason.isEmpty()) GTEST_SKIP() << "cannot make a link here: " << reason.toStdString();
        links_.push_back(at(relative_link));
    }

    QTemporaryDir tmp_;
    std::vector<QString> links_;  // removed before the folder, which would follow them
};

std::vector<QString> paths_of(const std::vector<SoundEntry>& found) {
    std::vector<QString> paths;
    for (const SoundEntry& e : found) paths.push_back(e.path);
    return paths;
}

std::vector<QString> sorted(std::vector<QString> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The walk order computed from Qt's own unsorted listing: the non-folder entries of a folder
// as listed, then each real subfolder as listed.
void expected_walk(const QString& folder, std::vector<QString>& out) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::vector<QString> subfolders;
    for (const QFileInfo& info : entries) {
        const bool folder_link = info.isSymLink() && info.isDir();
        if (info.isDir() && !info.isSymLink()) {
            subfolders.push_back(folder + path_separator(host_path_style()) + info.fileName());
        } else if (!folder_link && info.fileName().toLower().endsWith(QLatin1String(".nki"))) {
            out.push_back(folder + path_separator(host_path_style()) + info.fileName());
        }
    }
    for (const QString& sub : subfolders) expected_walk(sub, out);
}

TEST(NameRule, SuffixAndNameTable) {
    struct Case {
        const char16_t* entry;
        bool indexed;
        const char16_t* name;
    };
    const std::vector<Case> cases = {
        {u"Violins.nki", true, u"Violins"},
        {u"Lead.NKI", true, u"Lead"},
        {u"Pad.Nki", true, u"Pad"},
        {u"a.b.nki", true, u"a.b"},
        {u".nki", true, u".nki"},
        {u"..nki", true, u"..nki"},
        {u"...nki", true, u"...nki"},
        {u"x..nki", true, u"x."},
        {u"Bass.N\u212AI", true, u"Bass"},  // KELVIN SIGN lower-cases to "k"
        {u"\u5F26\u4E50.nki", true, u"\u5F26\u4E50"},
        {u"Pad.nki.bak", false, nullptr},
        {u"Pad.nkm", false, nullptr},
        {u"nki", false, nullptr},
        {u"Pad.nki ", false, nullptr},
        {u"Pad.nk\u0130", false, nullptr},  // lower-cases to "i" + combining dot
    };
    for (const Case& c : cases) {
        const QString entry = QString::fromUtf16(c.entry);
        EXPECT_EQ(is_nki_file_name(entry), c.indexed) << entry.toStdString();
        if (c.indexed) {
            EXPECT_EQ(sound_name_from_file_name(entry), QString::fromUtf16(c.name));
        }
    }
}

TEST(WindowsListingRules, ExtendedFormOfAFullPath) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"C:\\Lib\\Pack", "\\\\?\\C:\\Lib\\Pack"},
        {"C:\\", "\\\\?\\C:\\"},
        {"\\\\nas\\share\\Lib", "\\\\?\\UNC\\nas\\share\\Lib"},
        {"\\\\?\\D:\\Lib", "\\\\?\\D:\\Lib"},  // already extended
        {"\\\\?\\UNC\\nas\\x", "\\\\?\\UNC\\nas\\x"},
        {"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0"},  // a device: kept
        {QStringLiteral("E:\\音色\\弦乐"), QStringLiteral("\\\\?\\E:\\音色\\弦乐")},
    };
    for (const auto& [full, extended] : cases) {
        EXPECT_EQ(extended_length_path(full), extended) << full.toStdString();
    }
}

TEST(WindowsListingRules, OnlyNameSurrogateReparsePointsAreLinks) {
    struct Case {
        std::uint32_t tag;
        bool link;
        const char* what;
    };
    const Case cases[] = {
        {0xA000000C, true, "symbolic link"},
        {0xA0000003, true, "junction (mount point)"},
        {0xA000001D, true, "WSL symbolic link"},
        {0, true, "no tag given (Wine)"},
        {0x9000001A, false, "cloud placeholder (OneDrive)"},
        {0x9000601A, false, "cloud placeholder, other flags"},
        {0x80000013, false, "deduplicated"},
        {0x80000017, false, "compressed (WOF)"},
    };
    for (const Case& c : cases) EXPECT_EQ(is_link_reparse_tag(c.tag), c.link) << c.what;
}

TEST_F(LibraryScan, FindsInstrumentFilesByNameAndWalksIntoAFolderNamedLikeOne) {
    for (const char* name : {"Lead.NKI", "Pad.Nki", "Pad.nki.bak", "Pad.nkm", ".nki", "..nki",
                             "a.b.nki", "nki", "readme.txt"}) {
        file(QStringLiteral("Lib/") + QString::fromUtf8(name));
    }
    file(QStringLiteral("Lib/Bass.N\u212AI"));
    file(QStringLiteral("Lib/Strings.nki/Inner.nki"));

    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")});

    std::map<QString, QString> name_by_path;
    for (const SoundEntry& e : found) name_by_path[e.path] = e.name;
    const std::map<QString, QString> expected = {
        {at("Lib/Lead.NKI"), "Lead"},
        {at("Lib/Pad.Nki"), "Pad"},
        {at("Lib/.nki"), ".nki"},
        {at("Lib/..nki"), "..nki"},
        {at("Lib/a.b.nki"), "a.b"},
        {at(QStringLiteral("Lib/Bass.N\u212AI")), "Bass"},
        {at("Lib/Strings.nki/Inner.nki"), "Inner"},
    };
    EXPECT_EQ(name_by_path, expected);
    EXPECT_EQ(found.size(), expected.size());
}

TEST_F(LibraryScan, WalkOrderIsFilesFirstThenSubfoldersInFileSystemOrder) {
    // Names created out of alphabetical order, in several folders, so that a sorted walk or a
    // walk that mixes a folder's files with its subfolders' files differs from the listing.
    const QStringList names = {"m", "c", "x", "a", "q", "f", "z", "b", "k", "e", "s", "h"};
    for (const QString& sub : {QStringLiteral("Lib/Pack B"), QStringLiteral("Lib/Pack A/Deep"),
                               QStringLiteral("Lib/Pack C")}) {
        for (const QString& n : names) file(sub + u'/' + n + QStringLiteral(".nki"));
    }
    for (const QString& n : names) {
        file(QStringLiteral("Lib/") + n + QStringLiteral(".nki"));
        file(QStringLiteral("Lib/Pack A/") + n + QStringLiteral(".NKI"));
        file(QStringLiteral("Lib/") + n + QStringLiteral(".wav"));
    }

    std::vector<QString> expected;
    expected_walk(at("Lib"), expected);
    ASSERT_EQ(expected.size(), size_t(5 * names.size()));

    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")});
    EXPECT_EQ(paths_of(found), expected);
}

TEST_F(LibraryScan, LibraryIsTheScanFoldersSubfolderOrTheHoldingFolder) {
    file("Libraries/Orchestra Pack/Instruments/Violins.nki");
    file("Libraries/Soft Pad.nki");
    const std::vector<SoundEntry> found = scan_library_folders({at("Libraries")});
    std::map<QString, QString> library_by_name;
    for (const SoundEntry& e : found) library_by_name[e.name] = e.library;
    EXPECT_EQ(library_by_name, (std::map<QString, QString>{{"Violins", "Orchestra Pack"},
                                                           {"Soft Pad", "Libraries"}}));
}

TEST_F(LibraryScan, NestedScanFoldersIndexEachFileOnceThroughTheFirstListed) {
    const QString violins = file("Libraries/Orchestra Pack/Instruments/Violins.nki");
    const QString pack = file("Libraries/Orchestra Pack/Pack Patch.nki");
    const QString pad = file("Libraries/Soft Pad.nki");
    const QString outer = at("Libraries");
    const QString inner = at("Libraries/Orchestra Pack");

    const std::vector<SoundEntry> outer_first = scan_library_folders({outer, inner});
    EXPECT_EQ(sorted(paths_of(outer_first)), sorted({violins, pack, pad}));
    for (const SoundEntry& e : outer_first) {
        EXPECT_EQ(e.library, e.name == "Soft Pad" ? "Libraries" : "Orchestra Pack")
            << e.path.toStdString();
    }

    const std::vector<SoundEntry> inner_first = scan_library_folders({inner, outer});
    ASSERT_EQ(inner_first.size(), 3u);
    // The inner folder's files come first, with the inner folder as scan root.
    EXPECT_EQ(sorted({inner_first[0].path, inner_first[1].path}), sorted({violins, pack}));
    EXPECT_EQ(inner_first[2], (SoundEntry{"Soft Pad", pad, "Libraries"}));
    for (const SoundEntry& e : inner_first) {
        if (e.name == "Violins") {
            EXPECT_EQ(e.library, "Instruments");
        } else if (e.name == "Pack Patch") {
            EXPECT_EQ(e.library, "Orchestra Pack");
        }
    }
}

TEST_F(LibraryScan, OneFolderListedInSeveralFormsGivesOneRowPerFileThroughTheFirstForm) {
    file("Lib/Pack/a.nki");
    file("Lib/b.nki");
    const QString plain = at("Lib");
    const QStringList forms = {plain + QStringLiteral("/./"), plain, plain + QStringLiteral("//"),
                               plain + QStringLiteral("/Pack/..")};

    const std::vector<SoundEntry> found = scan_library_folders(forms);
    ASSERT_EQ(found.size(), 2u);
    for (const SoundEntry& e : found) {
        EXPECT_TRUE(e.path.startsWith(forms[0])) << e.path.toStdString();
    }
    EXPECT_EQ(sorted(paths_of(found)), sorted({forms[0] + host_form(QStringLiteral("Pack/a.nki")),
                                               forms[0] + QStringLiteral("b.nki")}));
}

// Two names whose bytes are not UTF-8 would both decode to "\uFFFD.nki": a path that names
// neither file. Neither is indexed; both are counted.
TEST_F(LibraryScan, NamesThatAreNotTextAreCountedNotIndexed) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names are UTF-16: no name fails to decode";
#endif
    file("Lib/plain.nki");
    const fs::path lib = fs_path(at("Lib"));
    std::ofstream(lib / std::string("\xff.nki")).put('x');
    std::ofstream(lib / std::string("\xfe.nki")).put('x');
    std::ofstream(lib / std::string("\xff.txt")).put('x');  // no instrument: not counted
    qsizetype unindexable = -1;
    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")}, &unindexable);
    EXPECT_EQ(paths_of(found), std::vector<QString>{at("Lib/plain.nki")});
    EXPECT_EQ(unindexable, 2);
}

#ifndef _WIN32
// Removes `name` below the folder `parent_fd` with everything in it, one level at a time.
void remove_tree_at(int parent_fd, const std::string& name) {
    const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        ::unlinkat(parent_fd, name.c_str(), 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") entries.push_back(entry_name);
    }
    for (const std::string& entry : entries) remove_tree_at(fd, entry);
    ::closedir(dir);
    ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}

// A folder whose name is not text: every instrument file below it is counted, none indexed.
TEST_F(LibraryScan, FilesBelowAFolderWhoseNameIsNotTextAreCounted) {
    file("Lib/ok.nki");
    const fs::path bad = fs_path(at("Lib")) / std::string("Pack\xff");
    fs::create_directories(bad / "Sub");
    std::ofstream(bad / "a.nki").put('x');
    std::ofstream(bad / "Sub" / "b.nki").put('x');
    qsizetype unindexable = -1;
    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")}, &unindexable);
    EXPECT_EQ(paths_of(found), std::vector<QString>{at("Lib/ok.nki")});
    EXPECT_EQ(unindexable, 2);
    fs::remove_all(bad);  // QTemporaryDir cannot name it
}

// Paths beyond the system's limit: a file whose own path is too long, and the files of a folder
// whose path is too long (listed a part at a time) are counted, not indexed.
TEST_F(LibraryScan, FilesWhosePathsAreBeyondTheLimitAreCounted) {
    file("Lib/ok.nki");
    const std::string part(200, 'd');
    // Made a level at a time relative to the one above: the whole path is too long for mkdir.
    int fd = ::open(QFile::encodeName(at("Lib")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::size_t length = QFile::encodeName(at("Lib")).size();
    bool long_file_made = false;
    while (length < native_path_limit() + 300) {
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0700), 0) << length;
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        length += 1 + part.size();
        // The first folder from which a file name of 200 bytes goes beyond the limit.
        if (!long_file_made && length + 1 + 200 > native_path_limit()) {
            const std::string name = std::string(196, 'f') + ".nki";
            const int file_fd = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(file_fd, 0);
            ::close(file_fd);
            long_file_made = true;
        }
    }
    ASSERT_GT(length, native_path_limit());
    const int deep = ::openat(fd, "deep.nki", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(deep, 0);
    ::close(deep);
    ::close(fd);

    qsizetype unindexable = -1;
    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")}, &unindexable);
    EXPECT_EQ(paths_of(found), std::vector<QString>{at("Lib/ok.nki")});
    EXPECT_EQ(unindexable, 2);
    // Removed with relative calls too: QTemporaryDir removes by whole paths.
    remove_tree_at(AT_FDCWD,
                   QFile::encodeName(at("Lib") + "/" + QString::fromStdString(part)).toStdString());
}
#endif

TEST_F(LibraryScan, ARelativeScanFolderIsKeyedAgainstTheWorkingFolder) {
    file("Lib/Pack/a.nki");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root()));
    const std::vector<SoundEntry> found = scan_library_folders({"Lib", at("Lib")});
    QDir::setCurrent(saved);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (SoundEntry{"a", host_form("Lib/Pack/a.nki"), "Pack"}));
}

TEST_F(LibraryScan, AFolderReachedThroughALinkIsIndexedAgainBecauseKeysDoNotResolveLinks) {
    file("Lib/a.nki");
    link(at("Lib"), "Alias");
    if (IsSkipped()) return;
    const std::vector<SoundEntry> found = scan_library_folders({at("Lib"), at("Alias")});
    EXPECT_EQ(paths_of(found), (std::vector<QString>{at("Lib/a.nki"), at("Alias/a.nki")}));
}

TEST_F(LibraryScan, LinksToFoldersAreNotEnteredAndLinksToFilesCount) {
    file("Lib/Pack/own.nki");
    const QString outside = file("Outside/Folder/far.nki");
    const QString real = file("Outside/real.nki");
    link(at("Outside/Folder"), "Lib/Linked Folder");
    link(at("Outside/Folder"), "Lib/Linked.nki");  // a link to a folder, named like a file
    link(real, "Lib/Pack/alias.nki");
    link(real, "Lib/Pack/alias.txt");
    // Cycles: a link back to the scan folder and a link to its own folder.
    link(at("Lib"), "Lib/Pack/up");
    link(at("Lib/Pack"), "Lib/Pack/self");
    if (IsSkipped()) return;

    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")});
    std::map<QString, QString> name_by_path;
    for (const SoundEntry& e : found) name_by_path[e.path] = e.name;
    EXPECT_EQ(name_by_path, (std::map<QString, QString>{{at("Lib/Pack/own.nki"), "own"},
                                                        {at("Lib/Pack/alias.nki"), "alias"}}));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(LibraryScan, MissingFilesAndEmptyScanFoldersAreSkipped) {
    file("Lib/a.nki");
    const QString plain_file = file("not-a-folder.nki");
    const std::vector<SoundEntry> found =
        scan_library_folders({at("missing"), plain_file, QString(), at("Lib")});
    EXPECT_EQ(paths_of(found), (std::vector<QString>{at("Lib/a.nki")}));
    EXPECT_TRUE(scan_library_folders({at("missing"), QString()}).empty());
}

TEST_F(LibraryScan, ALinkGivenAsScanFolderIsWalked) {
    file("Lib/Pack/a.nki");
    link(at("Lib"), "Alias");
    if (IsSkipped()) return;
    const std::vector<SoundEntry> found = scan_library_folders({at("Alias")});
    EXPECT_EQ(found, (std::vector<SoundEntry>{{"a", at("Alias/Pack/a.nki"), "Pack"}}));
}

// A folder whose absolute path is longer than the system allows cannot be opened, even by
// root; permission bits would not stop root. It is made and removed step by step through
// relative paths.
class TooDeepFolder {
public:
    TooDeepFolder(const QString& parent, int levels) : parent_(fs_path(parent)) {
        const fs::path saved = fs::current_path();
        fs::current_path(parent_);
        for (int i = 0; i < levels; ++i) {
            fs::create_directory(component());
            fs::current_path(component());
        }
        std::ofstream lost("lost.nki");
        fs::current_path(saved);
        levels_ = levels;
    }
    ~TooDeepFolder() {
        const fs::path saved = fs::current_path();
        for (int depth = levels_ - 1; depth >= 0; --depth) {
            fs::current_path(parent_);
            for (int i = 0; i < depth; ++i) fs::current_path(component());
            fs::remove_all(component());
        }
        fs::current_path(saved);
    }
    QString deepest() const {
        QString path = QString::fromStdU16String(parent_.u16string());
        for (int i = 0; i < levels_; ++i) path += u'/' + QString::fromStdString(component());
        return path;
    }

private:
    static std::string component() { return std::string(250, 'd'); }
    fs::path parent_;
    int levels_ = 0;
};

TEST_F(LibraryScan, AFolderThatCannotBeOpenedIsSkippedWithEverythingBelowIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the scan reaches paths of any length on Windows (their extended form), and "
                    "Wine keeps no access rights: no folder can be made out of reach";
#endif
    file("Lib/kept.nki");
    file("Lib/Deep/shallow.nki");
    file("Lib/Other/after.nki");
    const TooDeepFolder deep(at("Lib/Deep"), 18);
    std::error_code ec;
    fs::directory_iterator probe(fs_path(deep.deepest()), ec);
    ASSERT_TRUE(ec) << "the fixture folder can be listed; it proves nothing";

    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")});
    EXPECT_EQ(sorted(paths_of(found)),
              sorted({at("Lib/kept.nki"), at("Lib/Deep/shallow.nki"), at("Lib/Other/after.nki")}));
}

// A scan folder that names no folder is as a drive not connected: the outcome names it, so
// that its instruments can be kept.
TEST_F(LibraryScan, TheOutcomeNamesEveryScanFolderThatIsNotThere) {
    file("Lib/a.nki");
    const QString plain_file = file("not-a-folder.nki");
    const ScanOutcome outcome = scan_library_folders(
        {at("missing"), plain_file, QString(), at("Lib"), at("gone")}, ScanControl());
    EXPECT_EQ(paths_of(outcome.found.entries()), (std::vector<QString>{at("Lib/a.nki")}));
    EXPECT_EQ(outcome.missing, (QStringList{at("missing"), plain_file, at("gone")}));
    EXPECT_TRUE(scan_library_folders({at("Lib")}, ScanControl()).missing.isEmpty());
}

TEST_F(LibraryScan, AScanFolderThatCannotBeOpenedIsNamedAsMissing) {
#ifdef _WIN32
    GTEST_SKIP() << "no folder can be made out of reach there (see below)";
#endif
    file("Lib/kept.nki");
    folder("Lib/Deep");
    const TooDeepFolder deep(at("Lib/Deep"), 18);
    const ScanOutcome outcome = scan_library_folders({deep.deepest(), at("Lib")}, ScanControl());
    EXPECT_EQ(outcome.missing, QStringList{deep.deepest()});
    EXPECT_EQ(paths_of(outcome.found.entries()), (std::vector<QString>{at("Lib/kept.nki")}));
}

TEST_F(LibraryScan, RowsBelowAMissingScanFolderAreKeptFromTheIndex) {
    const QString db = at("sounds.db");
    ensure_database(db);
    const QString sep = path_separator(host_path_style());
    const std::vector<SoundEntry> previous = {
        {"Old A", "/present/Lib" + sep + "a.nki", "Lib"},
        {"Kept", "/drive/Libraries" + sep + "Pack" + sep + "kept.nki", "Pack"},
        {"Sibling", "/drive/Libraries Extra" + sep + "s.nki", "Libraries Extra"},
        {"Also kept", "/drive/Libraries" + sep + "b.nki", "Libraries"},
        {"Other drive", "/other/Libraries" + sep + "o.nki", "Libraries"},
    };
    replace_sounds(db, previous);

    ScanOutcome outcome;
    outcome.found = {{"New", "/present/Lib" + sep + "new.nki", "Lib"}};
    outcome.missing = {"/drive/Libraries", "/drive/Libraries/Pack"};  // one row, kept once
    EXPECT_EQ(keep_rows_of_missing_folders(db, outcome), 2);
    EXPECT_EQ(outcome.found, (std::vector<SoundEntry>{outcome.found[0], previous[1], previous[3]}));

    ScanOutcome none;
    EXPECT_EQ(keep_rows_of_missing_folders(db, none), 0);
    EXPECT_TRUE(none.found.empty());
}

TEST(MissingScanFolders, WindowsRowsAreKeptWithoutLetterCaseAndADamagedIndexKeepsNothing) {
    const QString db = test::fresh_folder_for_current_test() + "/sounds.db";
    ensure_database(db);
    replace_sounds(db, {{"Violins", "E:/Libraries\\Strings\\Violins.nki", "Strings"},
                        {"Root", "F:\\Root.nki", "Library"}});
    ScanOutcome outcome;
    outcome.missing = {"e:/libraries", "F:\\"};
    EXPECT_EQ(keep_rows_of_missing_folders(db, outcome, PathStyle::windows), 2);
    ScanOutcome posix;
    posix.missing = {"e:/libraries"};
    EXPECT_EQ(keep_rows_of_missing_folders(db, posix, PathStyle::posix), 0);

    test::write_file(db, QByteArray(4096, 'x'));
    ScanOutcome damaged;
    damaged.missing = {"e:/libraries"};
    EXPECT_EQ(keep_rows_of_missing_folders(db, damaged, PathStyle::windows), 0);
    EXPECT_TRUE(damaged.found.empty());
}

TEST(MissingScanFolders, TheNoteNamesEachFolder) {
    EXPECT_EQ(missing_folders_note({}), QString());
    EXPECT_EQ(missing_folders_note({"E:\\Libraries"}),
              QStringLiteral("。未找到扫描路径：E:\\Libraries，其中的音色保留上次的索引"));
    EXPECT_EQ(missing_folders_note({"E:/A", "F:/B"}, PathStyle::posix),
              QStringLiteral("。未找到扫描路径：E:/A、F:/B，其中的音色保留上次的索引"));
    // On Windows as the scan folder list shows them, whatever form the list file holds.
    EXPECT_EQ(missing_folders_note({"D:/Temp Lib", "E:\\Libs/Old"}, PathStyle::windows),
              QStringLiteral("。未找到扫描路径：D:\\Temp Lib、E:\\Libs\\Old，其中的音色保留上次的索引"));
}

// Deep library folders are common: a path far beyond Windows' classic 260 characters is found,
// stored in full and accepted by the load's check that the file exists.
TEST_F(LibraryScan, APathOfMoreThan300CharactersIsFoundStoredAndLoadable) {
    const QString pack = QStringLiteral("Orchestral Strings Collection Vol 2 - Legato Patches");
    QString relative = QStringLiteral("Lib");
    for (int i = 0; i < 6; ++i) relative += QStringLiteral("/%1 %2").arg(pack).arg(i);
    relative += QStringLiteral("/First Violins Sustain Legato Con Sordino.nki");
    const QString deep = file(relative);
    ASSERT_GT(deep.size(), 300);
    ASSERT_TRUE(QFileInfo(deep).isFile()) << "the fixture file was not made";

    const std::vector<SoundEntry> found = scan_library_folders({at("Lib")});
    const SoundEntry expected{"First Violins Sustain Legato Con Sordino", deep, pack + " 0"};
    ASSERT_EQ(found, std::vector<SoundEntry>{expected});

    const QString db = root() + QStringLiteral("/sounds.db");
    ensure_database(db);
    replace_sounds(db, found);
    const std::vector<SoundEntry> stored = read_sounds(db);
    ASSERT_EQ(stored, std::vector<SoundEntry>{expected});

    QString started_with;
    const LoadReport report = load_into_kontakt(
        stored[0].path, stored[0].name, [] { return QStringLiteral("Kontakt 8.exe"); },
        [&](const QString&, const QString& argument) {
            started_with = argument;
            return StartResult{true, {}};
        });
    EXPECT_EQ(report.outcome, LoadOutcome::sent) << load_texts(report).status_text.toStdString();
    // Handed over in the system's form (on Windows every separator a "\").
    EXPECT_EQ(started_with, native_path(deep, host_path_style()));
}

// A name may start with U+FEFF (an editor's byte-order mark pasted into a name), a folder's
// too: the character is part of the name, so the stored path names the file and the index
// gives it back as it was stored.
TEST_F(LibraryScan, ANameThatStartsWithAByteOrderMarkKeepsIt) {
    const QString mark(QChar(0xFEFF));
    const QString pack = mark + QStringLiteral("Pack");
    const QString twice = file("Lib/" + pack + "/" + mark + mark + "Lead.nki");
    const QString once = file("Lib/" + pack + "/" + mark + "Pad.nki");
    const auto by_path = [](std::vector<SoundEntry> entries) {
        std::sort(entries.begin(), entries.end(),
                  [](const SoundEntry& a, const SoundEntry& b) { return a.path < b.path; });
        return entries;
    };
    const std::vector<SoundEntry> found = by_path(scan_library_folders({at("Lib")}));
    ASSERT_EQ(found, by_path({{mark + mark + "Lead", twice, pack}, {mark + "Pad", once, pack}}));
    for (const SoundEntry& entry : found) EXPECT_TRUE(QFileInfo(entry.path).isFile());

    const QString db = root() + QStringLiteral("/sounds.db");
    ensure_database(db);
    replace_sounds(db, found);
    EXPECT_EQ(read_sounds(db), found);
}

// Case-insensitive keys cannot be shown on a case-sensitive file system; the pure path rules
// cover them. The walk itself joins with the style's separator and keys in that style.
TEST_F(LibraryScan, WindowsStyleJoinsWithBackslashesOnARealTree) {
    file("Libraries/Orchestra Pack/Instruments/Violins.nki");
    file("Libraries/Soft Pad.nki");
    const QString libraries = at("Libraries");
    const std::vector<SoundEntry> found =
        scan_library_folders({libraries, libraries + QStringLiteral("/./")}, PathStyle::windows,
                             QStringLiteral("C:\\Work"));
    std::map<QString, QString> library_by_path;
    for (const SoundEntry& e : found) library_by_path[e.path] = e.library;
    EXPECT_EQ(library_by_path,
              (std::map<QString, QString>{
                  {libraries + QStringLiteral("\\Orchestra Pack\\Instruments\\Violins.nki"),
                   "Orchestra Pack"},
                  {libraries + QStringLiteral("\\Soft Pad.nki"), "Libraries"}}));
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// Progress comes after every folder, counting folders and files found so far; a scan with
// control finds exactly what the plain scan finds.
TEST_F(LibraryScan, ProgressCountsEveryFolderAndTheFilesFoundSoFar) {
    file("Lib/a.nki");
    file("Lib/Pack/b.nki");
    file("Lib/Pack/c.nki");
    file("Lib/Pack/Sub/readme.txt");
    folder("Lib/Empty");
    std::vector<ScanProgress> seen;
    ScanControl control;
    control.on_progress = [&](const ScanProgress& p) { seen.push_back(p); };
    const ScanOutcome outcome = scan_library_folders({at("Lib"), at("missing")}, control);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.found, scan_library_folders({at("Lib"), at("missing")}));
    ASSERT_EQ(seen.size(), 4u);  // Lib, Pack, Sub, Empty
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].folders_walked, qsizetype(i + 1));
        if (i > 0) {
            EXPECT_GE(seen[i].files_found, seen[i - 1].files_found);
        }
    }
    EXPECT_EQ(seen.front().files_found, 1);  // a.nki, in Lib itself
    EXPECT_EQ(seen.back().files_found, 3);
}

// The rows handed over folder by folder are the rows the walk gives, in order and each once:
// also when scan folders overlap (nested, or one folder in several forms), with a folder that
// holds no instrument among them.
TEST_F(LibraryScan, TheRowsHandedOverAsFoldersAreWalkedAreTheFoundRowsInOrder) {
    file("Lib/a.nki");
    file("Lib/Pack/b.nki");
    file("Lib/Pack/c.NKI");
    file("Lib/Pack/Sub/readme.txt");
    file("Lib/Other/d.nki");
    const std::vector<QStringList> lists = {
        {at("Lib")},
        {at("Lib/Pack"), at("Lib")},
        {at("Lib"), at("Lib") + QStringLiteral("/./"), at("Lib/Pack")},
    };
    for (const QStringList& folders : lists) {
        SCOPED_TRACE(folders.join(u' ').toStdString());
        std::vector<SoundEntry> handed;
        ScanControl control;
        control.on_found = [&](const FoundSounds& rows, std::size_t first) {
            EXPECT_LT(first, rows.size());
            for (std::size_t i = first; i < rows.size(); ++i) handed.push_back(rows[i]);
        };
        control.on_progress = [&](const ScanProgress& p) {
            EXPECT_EQ(qsizetype(handed.size()), p.files_found);
        };
        const ScanOutcome outcome = scan_library_folders(folders, control);
        EXPECT_EQ(outcome.found.size(), 4u);
        EXPECT_EQ(handed, outcome.found);
    }
}

// The cancel flag is looked at between folders: set during a folder, the scan stops before
// the next one, whatever scan folders remain.
TEST_F(LibraryScan, CancelStopsBeforeTheNextFolder) {
    file("One/a.nki");
    file("One/Sub/b.nki");
    file("Two/c.nki");
    std::atomic<bool> cancel{false};
    ScanControl control;
    control.cancel = &cancel;
    qsizetype folders = 0;
    control.on_progress = [&](const ScanProgress& p) {
        folders = p.folders_walked;
        cancel = true;
    };
    const ScanOutcome outcome = scan_library_folders({at("One"), at("Two")}, control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(paths_of(outcome.found.entries()), std::vector<QString>{at("One/a.nki")});

    cancel = true;
    const ScanOutcome before_start = scan_library_folders({at("One")}, control);
    EXPECT_TRUE(before_start.cancelled);
    EXPECT_TRUE(before_start.found.empty());
}

}  // namespace
}  // namespace tembrio
