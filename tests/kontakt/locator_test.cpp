// Where the Kontakt executable is looked for: the saved setting, TEMBRIO_KONTAKT_EXE, then the
// default install places below ProgramFiles and ProgramFiles(x86), with real files and folders.
#include "kontakt/kontakt_locator.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/file_links.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace tembrio {
namespace {

using test::ScopedCurrentDir;
using test::ScopedEnv;

// Places an executable can come from in one case of the table.
enum class Source { none, saved, env, pf_k8, pf_k, x86_k8, x86_k };

// The switch in the test body turns each value into something on disk plus a string for
// KONTAKT_EXE_VARIABLE. With unset the variable is absent, while missing sets it to a path where
// nothing was created.
enum class EnvValue {
    unset,
    file,            // names an existing file
    padded_file,     // the same with white space around it
    folder,          // names a folder
    missing,         // names nothing
    link_to_file,    // a symbolic link to a file
    link_to_folder,  // a symbolic link to a folder
};

// With deleted the choice is saved while its file exists and the file is removed afterwards, so
// the settings still name a path that is gone.
enum class Saved { none, file, deleted };

// empty and unset are kept apart because a variable can be present with no text; base_value maps
// them to an empty string and to nullopt.
enum class Base { set, empty, unset };

// One row of the table, filled by position. files and folders have the same type, so swapping them
// still compiles but changes the case. Both are created on disk even if the matching base is
// unset, which is how a row can show that installed files are ignored.
struct PrecedenceCase {
    const char* name;
    Saved saved;
    EnvValue env;
    Base program_files;
    Base program_files_x86;
    std::vector<Source> files;    // default places holding a file
    std::vector<Source> folders;  // default places holding a folder of that name
    Source expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrecedenceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

// Each case gets its own folder tree in root_, but the path of the settings file does not depend
// on root_. A choice saved by one case would therefore reach the next, so the file is removed both
// before and after each case.
class KontaktLocator : public ::testing::TestWithParam<PrecedenceCase> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no case works
        // with an invalid root.
        ASSERT_TRUE(root_.isValid());
        ensure_app_dir();
        // The result is ignored on purpose: remove returns false when there is no file, which is
        // the normal state here.
        QFile::remove(KONTAKT_CONFIG_FILE);
    }
    void TearDown() override { QFile::remove(KONTAKT_CONFIG_FILE); }

    // filePath only joins the two parts with a forward slash; it does not check that the result
    // exists.
    QString at(const QString& relative) const { return QDir(root_.path()).filePath(relative); }

    QString pf() const { return at(QStringLiteral("Program Files")); }
    QString pf86() const { return at(QStringLiteral("Program Files (x86)")); }

    // Gives the path used both to create a file and to compare the result, so it must match the
    // locator's spelling character by character. On Windows only the part below the base gets
    // backslashes, for example ".../Program Files\Native Instruments\Kontakt 8\Kontakt.exe".
    QString place(Source source) const {
        // The default places are joined with the host's separator.
        const QString below =
            QDir::toNativeSeparators(QStringLiteral("/Native Instruments/Kontakt 8/"));
        switch (source) {
            case Source::pf_k8:
                return pf() + below + QStringLiteral("Kontakt 8.exe");
            case Source::pf_k:
                return pf() + below + QStringLiteral("Kontakt.exe");
            case Source::x86_k8:
                return pf86() + below + QStringLiteral("Kontakt 8.exe");
            case Source::x86_k:
                return pf86() + below + QStringLiteral("Kontakt.exe");
            case Source::saved:
                return at(QStringLiteral("chosen/Kontakt 8.exe"));
            case Source::env:
                return at(QStringLiteral("from env/Kontakt.exe"));
            // none ends in the empty string below, which is also what the search is expected to
            // return when it finds nothing.
            case Source::none:
                break;
        }
        return QString();
    }

    // Deleted with its contents when the fixture is destroyed. That happens after the locals of
    // the test body are gone, including the one that made this the working folder.
    QTemporaryDir root_;
};

// Translates a Base into the argument for ScopedEnv, where nullopt stands for a variable that is
// not set.
std::optional<QString> base_value(Base base, const QString& folder) {
    switch (base) {
        case Base::set:
            return folder;
        case Base::empty:
            // This is an optional that holds an empty string, not an empty optional, so it stays
            // distinct from the nullopt below.
            return QString();
        case Base::unset:
            break;
    }
    return std::nullopt;
}

// Prepares the disk, then the saved choice, then the environment, and only then calls the search
// without arguments, so the search has to take its input from the process environment and the
// settings.
TEST_P(KontaktLocator, FindsTheSourceOfHighestPrecedence) {
    const PrecedenceCase& c = GetParam();

    // Files with the default names also sit relative to the working folder, so a base that is
    // empty but still joined would find them.
    ScopedCurrentDir cwd(root_.path());
    // Two names are enough, as both bases share the same path below them.
    // BothBasesEmptyGiveNothing depends on these files: it expects no result although they exist
    // in the working folder.
    for (Source s : {Source::pf_k8, Source::pf_k}) {
        test::write_file(
            at(QStringLiteral("Native Instruments/Kontakt 8/")) + QFileInfo(place(s)).fileName(),
            "exe");
    }

    for (Source s : c.files) test::write_file(place(s), "exe");
    // mkpath creates the last part too, so the folder itself is named like the executable. In
    // FolderNamedKontakt8ExeIsSkipped the pf_k8 path exists as a folder, and the search must go on
    // to the file at pf_k.
    for (Source s : c.folders) ASSERT_TRUE(QDir().mkpath(place(s)));

    // The file is written before the choice is saved, also for deleted, so saving always sees an
    // existing file and only the later search meets a missing one.
    if (c.saved != Saved::none) {
        test::write_file(place(Source::saved), "exe");
        save_kontakt_executable(place(Source::saved));
        if (c.saved == Saved::deleted) {
            ASSERT_TRUE(QFile::remove(place(Source::saved)));
        }
    }

    const QString env_file = place(Source::env);
    // Stays empty for unset, which makes ScopedEnv below clear the variable instead of setting it.
    std::optional<QString> env;
    switch (c.env) {
        case EnvValue::unset:
            break;
        case EnvValue::file:
            test::write_file(env_file, "exe");
            env = env_file;
            break;
        case EnvValue::padded_file:
            test::write_file(env_file, "exe");
            // U+3000 is the ideographic space, so trimming has to cover Unicode white space and
            // not just ASCII. The expected result is env_file without the padding.
            env = QStringLiteral(" \t\u3000") + env_file + QStringLiteral("  \n");
            break;
        case EnvValue::folder:
            ASSERT_TRUE(QDir().mkpath(env_file));
            env = env_file;
            break;
        case EnvValue::missing:
            env = env_file;
            break;
        case EnvValue::link_to_file:
            test::write_file(at(QStringLiteral("real.exe")), "exe");
            // Only the parent folder is created, because the link itself has to take the name
            // env_file and cannot if something is already there.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(env_file).absolutePath()));
            // make_link gives back a reason when it fails, and the case is then skipped, since
            // some hosts do not let an ordinary user create symbolic links. The skip returns from
            // the test before the search is called.
            if (const QString why = test::make_link(at(QStringLiteral("real.exe")), env_file);
                !why.isEmpty()) {
                GTEST_SKIP() << "cannot make a link here: " << why.toStdString();
            }
            // The case expects place(Source::env), so the search must return the path of the link
            // and not that of real.exe behind it.
            env = env_file;
            break;
        case EnvValue::link_to_folder:
            ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("real folder"))));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(env_file).absolutePath()));
            // The link exists and has the right name, but it leads to a folder. A check for mere
            // existence would accept it, while the row expects the file at pf_k.
            if (const QString why = test::make_link(at(QStringLiteral("real folder")), env_file);
                !why.isEmpty()) {
                GTEST_SKIP() << "cannot make a link here: " << why.toStdString();
            }
            env = env_file;
            break;
    }

    // The three guards are named locals so that they last until the end of the body and cover the
    // call below. All three variables are controlled in every case, because a value from the host,
    // such as the real ProgramFiles on Windows, would otherwise decide the result.
    ScopedEnv env_guard(KONTAKT_EXE_VARIABLE, env);
    ScopedEnv pf_guard("ProgramFiles", base_value(c.program_files, pf()));
    ScopedEnv pf86_guard("ProgramFiles(x86)", base_value(c.program_files_x86, pf86()));

    // The comparison is on the path text. For none both sides are empty, and QString treats a null
    // and an empty string as equal.
    EXPECT_EQ(find_kontakt_executable(), place(c.expected));

    // Read after the search, to show that falling back to another source does not rewrite the
    // settings.
    if (c.saved == Saved::deleted) {
        // The stale choice stays in the settings file until the user chooses again.
        EXPECT_TRUE(
            QString::fromUtf8(test::read_file(KONTAKT_CONFIG_FILE)).contains(place(Source::saved)));
    }
}

// A ranking row needs a file at a lower source as well, or it would only show that the sole
// candidate is found. SavedBeatsEnvAndDefaults has the saved file, the variable's file and pf_k8,
// and expects saved. ProgramFilesRowsBeforeX86Rows has x86_k8 and pf_k and expects pf_k, so the
// base counts before the file name. Kontakt8ExeBeforeKontaktExe lists pf_k first, so creation
// order cannot explain the result.
const PrecedenceCase PRECEDENCE_CASES[] = {
    {"SavedBeatsEnvAndDefaults",
     Saved::file,
     EnvValue::file,
     Base::set,
     Base::set,
     {Source::pf_k8},
     {},
     Source::saved},
    {"DeletedSavedFallsToEnv",
     Saved::deleted,
     EnvValue::file,
     Base::set,
     Base::set,
     {Source::pf_k8},
     {},
     Source::env},
    {"DeletedSavedWithoutEnvFallsToDefaults",
     Saved::deleted,
     EnvValue::unset,
     Base::set,
     Base::set,
     {Source::x86_k},
     {},
     Source::x86_k},
    {"EnvIsTrimmed",
     Saved::none,
     EnvValue::padded_file,
     Base::set,
     Base::set,
     {Source::pf_k8},
     {},
     Source::env},
    {"EnvNamingAFolderIsIgnored",
     Saved::none,
     EnvValue::folder,
     Base::set,
     Base::set,
     {Source::pf_k},
     {},
     Source::pf_k},
    {"EnvNamingNothingIsIgnored",
     Saved::none,
     EnvValue::missing,
     Base::set,
     Base::set,
     {Source::x86_k8},
     {},
     Source::x86_k8},
    {"EnvLinkToFileCounts",
     Saved::none,
     EnvValue::link_to_file,
     Base::set,
     Base::set,
     {Source::pf_k8},
     {},
     Source::env},
    {"EnvLinkToFolderIsIgnored",
     Saved::none,
     EnvValue::link_to_folder,
     Base::set,
     Base::set,
     {Source::pf_k},
     {},
     Source::pf_k},
    {"Kontakt8ExeBeforeKontaktExe",
     Saved::none,
     EnvValue::unset,
     Base::set,
     Base::set,
     {Source::pf_k, Source::pf_k8},
     {},
     Source::pf_k8},
    {"ProgramFilesRowsBeforeX86Rows",
     Saved::none,
     EnvValue::unset,
     Base::set,
     Base::set,
     {Source::x86_k8, Source::pf_k},
     {},
     Source::pf_k},
    {"OnlyX86HoldsKontakt",
     Saved::none,
     EnvValue::unset,
     Base::set,
     Base::set,
     {Source::x86_k8},
     {},
     Source::x86_k8},
    {"FolderNamedKontakt8ExeIsSkipped",
     Saved::none,
     EnvValue::unset,
     Base::set,
     Base::set,
     {Source::pf_k},
     {Source::pf_k8},
     Source::pf_k},
    {"OnlyFoldersGiveNothing",
     Saved::none,
     EnvValue::unset,
     Base::set,
     Base::set,
     {},
     {Source::pf_k8, Source::pf_k, Source::x86_k8, Source::x86_k},
     Source::none},
    {"BothBasesUnsetIgnoresInstalledFiles",
     Saved::none,
     EnvValue::unset,
     Base::unset,
     Base::unset,
     {Source::pf_k8, Source::x86_k8},
     {},
     Source::none},
    {"BothBasesUnsetStillUsesEnv",
     Saved::none,
     EnvValue::file,
     Base::unset,
     Base::unset,
     {Source::pf_k8},
     {},
     Source::env},
    {"BothBasesUnsetStillUsesSaved",
     Saved::file,
     EnvValue::unset,
     Base::unset,
     Base::unset,
     {},
     {},
     Source::saved},
    {"EmptyBaseIsLeftOut",
     Saved::none,
     EnvValue::unset,
     Base::empty,
     Base::set,
     {Source::x86_k},
     {},
     Source::x86_k},
    {"BothBasesEmptyGiveNothing",
     Saved::none,
     EnvValue::unset,
     Base::empty,
     Base::empty,
     {},
     {},
     Source::none},
    {"NothingAnywhere", Saved::none, EnvValue::missing, Base::set, Base::set, {}, {}, Source::none},
};

// The case name becomes the last part of the test name, so names must be unique and made of
// letters, digits or underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Precedence, KontaktLocator, ::testing::ValuesIn(PRECEDENCE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The separator is an argument, so Windows paths can be checked on any host. Two bases with two
// file names each give four rows, with the base as the outer order.
TEST(KontaktCandidates, WindowsJoinsInTableOrder) {
    EXPECT_EQ(
        default_kontakt_candidates(QStringLiteral("C:\\Program Files"),
                                   QStringLiteral("C:\\Program Files (x86)"), QLatin1Char('\\')),
        (QStringList{
            QStringLiteral("C:\\Program Files\\Native Instruments\\Kontakt 8\\Kontakt 8.exe"),
            QStringLiteral("C:\\Program Files\\Native Instruments\\Kontakt 8\\Kontakt.exe"),
            QStringLiteral("C:\\Program Files (x86)\\Native Instruments\\Kontakt 8\\Kontakt 8.exe"),
            QStringLiteral("C:\\Program Files (x86)\\Native Instruments\\Kontakt 8\\Kontakt.exe"),
        }));
}

// The spaces around " D:\Apps " must survive in the rows, unlike those around the variable's
// value, which are trimmed.
TEST(KontaktCandidates, EmptyBaseContributesNoRowsAndOtherBasesAreUntrimmed) {
    EXPECT_EQ(
        default_kontakt_candidates(QString(), QStringLiteral(" D:\\Apps "), QLatin1Char('\\')),
        (QStringList{
            QStringLiteral(" D:\\Apps \\Native Instruments\\Kontakt 8\\Kontakt 8.exe"),
            QStringLiteral(" D:\\Apps \\Native Instruments\\Kontakt 8\\Kontakt.exe"),
        }));
    EXPECT_TRUE(default_kontakt_candidates(QString(), QString(), QLatin1Char('\\')).isEmpty());
}

// Either slash at the end of a base counts as a separator, even if it is not the one passed in:
// "F:/PF/" is joined with a backslash as separator and still gets none added.
TEST(KontaktCandidates, BaseEndingInASeparatorIsNotDoubled) {
    const QStringList windows = default_kontakt_candidates(
        QStringLiteral("E:\\"), QStringLiteral("F:/PF/"), QLatin1Char('\\'));
    EXPECT_EQ(windows.at(0), QStringLiteral("E:\\Native Instruments\\Kontakt 8\\Kontakt 8.exe"));
    // Index 3 is the last of the four rows: second base, second file name. The slashes inside the
    // base stay as they were given.
    EXPECT_EQ(windows.at(3), QStringLiteral("F:/PF/Native Instruments\\Kontakt 8\\Kontakt.exe"));
    const QStringList posix =
        default_kontakt_candidates(QStringLiteral("/opt/"), QString(), QLatin1Char('/'));
    EXPECT_EQ(posix, (QStringList{"/opt/Native Instruments/Kontakt 8/Kontakt 8.exe",
                                  "/opt/Native Instruments/Kontakt 8/Kontakt.exe"}));
}

// The version is the outer order, then the base, then the file name. The folder without a number
// ranks with Kontakt 6, directly after the numbered rows of the same base and before any Kontakt 5
// row, and it contributes only Kontakt.exe.
TEST(KontaktCandidates, OlderVersionsComeAfterKontakt8NewestFirst) {
    const QString pf = QStringLiteral("C:\\Program Files");
    const QString x86 = QStringLiteral("C:\\Program Files (x86)");
    const QString ni = QStringLiteral("\\Native Instruments\\");
    EXPECT_EQ(older_kontakt_candidates(pf, x86, QLatin1Char('\\')),
              (QStringList{
                  pf + ni + "Kontakt 7\\Kontakt 7.exe", pf + ni + "Kontakt 7\\Kontakt.exe",
                  x86 + ni + "Kontakt 7\\Kontakt 7.exe", x86 + ni + "Kontakt 7\\Kontakt.exe",
                  pf + ni + "Kontakt 6\\Kontakt 6.exe", pf + ni + "Kontakt 6\\Kontakt.exe",
                  pf + ni + "Kontakt\\Kontakt.exe",
                  x86 + ni + "Kontakt 6\\Kontakt 6.exe", x86 + ni + "Kontakt 6\\Kontakt.exe",
                  x86 + ni + "Kontakt\\Kontakt.exe",
                  pf + ni + "Kontakt 5\\Kontakt 5.exe", pf + ni + "Kontakt 5\\Kontakt.exe",
                  x86 + ni + "Kontakt 5\\Kontakt 5.exe", x86 + ni + "Kontakt 5\\Kontakt.exe",
              }));
    EXPECT_TRUE(older_kontakt_candidates(QString(), QString(), QLatin1Char('\\')).isEmpty());

    // With several versions installed, Kontakt 8 wins, then the newest older one.
    struct Case {
        // The paths that exist in this case; the order here has no effect on the search. The first
        // case lists Kontakt 5 first and still expects Kontakt 7.
        QStringList installed;
        QString found;
    };
    // The third case pits the folder without a number against Kontakt 5 and expects the former.
    // The last one has only Kontakt 4, which is not among the older candidates, so the result is
    // empty.
    const Case cases[] = {
        {{x86 + ni + "Kontakt 5\\Kontakt 5.exe", pf + ni + "Kontakt 7\\Kontakt 7.exe"},
         pf + ni + "Kontakt 7\\Kontakt 7.exe"},
        {{x86 + ni + "Kontakt 5\\Kontakt 5.exe", x86 + ni + "Kontakt 8\\Kontakt.exe"},
         x86 + ni + "Kontakt 8\\Kontakt.exe"},
        {{pf + ni + "Kontakt 5\\Kontakt 5.exe", pf + ni + "Kontakt\\Kontakt.exe"},
         pf + ni + "Kontakt\\Kontakt.exe"},
        {{x86 + ni + "Kontakt 5\\Kontakt.exe"}, x86 + ni + "Kontakt 5\\Kontakt.exe"},
        {{pf + ni + "Kontakt 4\\Kontakt 4.exe"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed.join(" | ").toStdString());
        // Only the two bases are filled in; the saved choice, the override and the registry
        // candidates keep their defaults, so the result comes from the default folders.
        KontaktSources sources;
        sources.program_files = pf;
        sources.program_files_x86 = x86;
        const FileTest files = [&](const QString& path) { return c.installed.contains(path); };
        EXPECT_EQ(find_kontakt_executable(sources, QLatin1Char('\\'), files), c.found);
    }
}

// The Windows precedence through the pure core, with a file system of named files.
TEST(KontaktCandidates, WindowsSearchTakesTheFirstExistingCandidate) {
    // This is the last of the four Kontakt 8 rows, so the search has to try the other three before
    // it succeeds.
    const QString x86_kontakt =
        QStringLiteral("C:\\Program Files (x86)\\Native Instruments\\Kontakt 8\\Kontakt.exe");
    // Records each path the search tests, in order, so that the test can check the route taken as
    // well as the result.
    QStringList asked;
    const FileTest files = [&](const QString& path) {
        asked.append(path);
        // The second path exists from the start, but no source names it until the override is
        // changed below, so it cannot affect the first search.
        return path == x86_kontakt || path == QStringLiteral("D:\\Tools\\Kontakt 8.exe");
    };
    KontaktSources sources;
    sources.program_files = QStringLiteral("C:\\Program Files");
    sources.program_files_x86 = QStringLiteral("C:\\Program Files (x86)");
    sources.override_exe = QStringLiteral("D:\\Missing\\Kontakt.exe");

    EXPECT_EQ(find_kontakt_executable(sources, QLatin1Char('\\'), files), x86_kontakt);
    // The exact list shows that the missing override is tried first and that the search stops at
    // the first hit: no older version is asked for after x86_kontakt.
    EXPECT_EQ(asked,
              (QStringList{
                  QStringLiteral("D:\\Missing\\Kontakt.exe"),
                  QStringLiteral("C:\\Program Files\\Native Instruments\\Kontakt 8\\Kontakt 8.exe"),
                  QStringLiteral("C:\\Program Files\\Native Instruments\\Kontakt 8\\Kontakt.exe"),
                  QStringLiteral("C:\\Program Files (x86)\\Native Instruments\\Kontakt "
                                 "8\\Kontakt 8.exe"),
                  x86_kontakt,
              }));

    // The file test matches only the exact path, so this succeeds only if the white space is
    // removed before the test.
    sources.override_exe = QStringLiteral("  D:\\Tools\\Kontakt 8.exe\t");
    EXPECT_EQ(find_kontakt_executable(sources, QLatin1Char('\\'), files),
              QStringLiteral("D:\\Tools\\Kontakt 8.exe"));

    sources.saved = QStringLiteral("E:\\Kontakt 8.exe");
    // The file test says no to this path, yet it is expected as the result: here the saved choice
    // is taken without a check. That a deleted choice is passed over is covered by the cases that
    // call the search without arguments.
    EXPECT_EQ(find_kontakt_executable(sources, QLatin1Char('\\'), files), sources.saved);
}

// Every call looks again: an executable installed or removed between two calls is seen.
TEST(KontaktLocatorHost, LooksAnewAtEveryCall) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ensure_app_dir();
    QFile::remove(KONTAKT_CONFIG_FILE);
    // With the variable and the x86 base unset, the temporary folder is the only base left for the
    // default places.
    ScopedEnv env_guard(KONTAKT_EXE_VARIABLE, std::nullopt);
    ScopedEnv pf_guard("ProgramFiles", root.path());
    ScopedEnv pf86_guard("ProgramFiles(x86)", std::nullopt);
    const QString exe =
        root.path() +
        QDir::toNativeSeparators(QStringLiteral("/Native Instruments/Kontakt 8/Kontakt.exe"));

    // The order of the three searches matters. A result remembered from this one would make the
    // next fail, and one remembered from the second would make the last fail.
    EXPECT_EQ(find_kontakt_executable(), QString());
    test::write_file(exe, "exe");
    EXPECT_EQ(find_kontakt_executable(), exe);
    ASSERT_TRUE(QFile::remove(exe));
    EXPECT_EQ(find_kontakt_executable(), QString());
}

}  // namespace
}  // namespace tembrio
