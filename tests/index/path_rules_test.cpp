#include "index/path_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {
namespace {

constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;
const QString WIN_CWD = QStringLiteral("C:\\Work\\Here");
const QString POSIX_CWD = QStringLiteral("/home/user");

QString cwd_for(PathStyle style) { return style == WIN ? WIN_CWD : POSIX_CWD; }

struct JoinCase {
    PathStyle style;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* joined;
};

TEST(PathRules, JoinAddsOneSeparatorUnlessTheFolderEndsWithOne) {
    const std::vector<JoinCase> cases = {
        {WIN, u"D:/Libraries", u"Orchestra Pack", u"D:/Libraries\\Orchestra Pack"},
        {WIN, u"D:/Libraries\\Orchestra Pack", u"Violins.nki",
         u"D:/Libraries\\Orchestra Pack\\Violins.nki"},
        {WIN, u"E:/", u"Bass.nki", u"E:/Bass.nki"},
        {WIN, u"E:\\", u"Bass.nki", u"E:\\Bass.nki"},
        {WIN, u"D:/Libraries/", u"x.nki", u"D:/Libraries/x.nki"},
        // A bare drive names the drive's current folder; "D:\x" would name another file.
        {WIN, u"D:", u"x.nki", u"D:x.nki"},
        {WIN, u"\\\\server\\share", u"x.nki", u"\\\\server\\share\\x.nki"},
        {POSIX, u"/lib", u"a.nki", u"/lib/a.nki"},
        {POSIX, u"/", u"a.nki", u"/a.nki"},
        // Nothing else is normalised; "\" is an ordinary character on POSIX.
        {POSIX, u"/lib//", u"a.nki", u"/lib//a.nki"},
        {POSIX, u"/lib\\", u"a.nki", u"/lib\\/a.nki"},
        {POSIX, u"rel/./x", u"a.nki", u"rel/./x/a.nki"},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(join_path(QString::fromUtf16(c.folder), QString::fromUtf16(c.name), c.style),
                  QString::fromUtf16(c.joined))
            << QString::fromUtf16(c.folder).toStdString();
    }
}

struct KeyCase {
    PathStyle style;
    const char16_t* path;
    const char16_t* key;
};

TEST(PathRules, FoundPathKeyIsAbsoluteNormalisedAndLowerCasedOnWindows) {
    const std::vector<KeyCase> cases = {
        {WIN, u"D:/Libraries\\Orchestra Pack\\Violins.nki",
         u"d:\\libraries\\orchestra pack\\violins.nki"},
        {WIN, u"d:\\libraries\\", u"d:\\libraries"},
        {WIN, u"D://Libraries/./Pack/../Pack//x.NKI", u"d:\\libraries\\pack\\x.nki"},
        {WIN, u"D:\\..\\..\\x", u"d:\\x"},
        {WIN, u"E:/", u"e:\\"},
        {WIN, u"Sub\\X.nki", u"c:\\work\\here\\sub\\x.nki"},
        {WIN, u"..\\X.nki", u"c:\\work\\x.nki"},
        {WIN, u"\\Top\\X.nki", u"c:\\top\\x.nki"},
        {WIN, u"c:Rel", u"c:\\work\\here\\rel"},
        {WIN, u"D:Rel", u"d:\\rel"},
        {WIN, u"\\\\Server\\Share\\Dir\\..\\X.nki", u"\\\\server\\share\\x.nki"},
        {WIN, u"//Server/Share/X.nki", u"\\\\server\\share\\x.nki"},
        {WIN, u"D:/ÄRGER/Σ", u"d:\\ärger\\σ"},
        {WIN, u"", u"c:\\work\\here"},
        {POSIX, u"/Lib//A/./B/../x.NKI", u"/Lib/A/x.NKI"},
        {POSIX, u"rel/x.nki", u"/home/user/rel/x.nki"},
        {POSIX, u"../x.nki", u"/home/x.nki"},
        {POSIX, u"/../..", u"/"},
        {POSIX, u"/a\\b/", u"/a\\b"},
        {POSIX, u"", u"/home/user"},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(found_path_key(QString::fromUtf16(c.path), cwd_for(c.style), c.style),
                  QString::fromUtf16(c.key))
            << QString::fromUtf16(c.path).toStdString();
    }
}

TEST(PathRules, KeysThatDifferOnlyInCaseAndSeparatorsAreEqualOnWindowsOnly) {
    const QString a = QStringLiteral("D:/Libraries");
    const QString b = QStringLiteral("d:\\libraries\\");
    EXPECT_EQ(found_path_key(a, WIN_CWD, WIN), found_path_key(b, WIN_CWD, WIN));
    EXPECT_NE(found_path_key(QStringLiteral("/Lib"), POSIX_CWD, POSIX),
              found_path_key(QStringLiteral("/lib"), POSIX_CWD, POSIX));
    // The normalised path keeps its case on both styles; only the key is lower-cased.
    EXPECT_EQ(absolute_normalized_path(a, WIN_CWD, WIN), QStringLiteral("D:\\Libraries"));
}

TEST(PathRules, ChildKeyEqualsTheKeyOfTheJoinedPath) {
    struct Folder {
        PathStyle style;
        const char16_t* text;
    };
    const std::vector<Folder> folders = {
        {WIN, u"D:/Libraries"}, {WIN, u"E:/"},       {WIN, u"D:"},      {WIN, u"C:"},
        {WIN, u"\\\\srv\\sh"},  {WIN, u"rel\\Sub"},  {WIN, u"D:/A/.."}, {POSIX, u"/"},
        {POSIX, u"/lib/"},      {POSIX, u"rel/./x"}, {POSIX, u".."},    {POSIX, u"/A/B"},
    };
    const std::vector<QString> names = {QStringLiteral("Violins.NKI"), QStringLiteral("ÄÖ Pack"),
                                        QStringLiteral("..nki")};
    for (const Folder& f : folders) {
        const QString folder = QString::fromUtf16(f.text);
        const QString cwd = cwd_for(f.style);
        for (const QString& name : names) {
            EXPECT_EQ(child_path_key(found_path_key(folder, cwd, f.style), name, f.style),
                      found_path_key(join_path(folder, name, f.style), cwd, f.style))
                << folder.toStdString() << " + " << name.toStdString();
        }
    }
}

struct RelativeCase {
    PathStyle style;
    const char16_t* path;
    const char16_t* start;
    std::optional<const char16_t*> relative;
};

TEST(PathRules, RelativePathIsLexicalAndFailsAcrossDrives) {
    const std::vector<RelativeCase> cases = {
        {WIN, u"D:/Libraries\\Orchestra Pack\\Instruments\\Violins.nki", u"D:/Libraries",
         u"Orchestra Pack\\Instruments\\Violins.nki"},
        {WIN, u"D:/Libraries\\Soft Pad.nki", u"D:/Libraries", u"Soft Pad.nki"},
        {WIN, u"E:/Bass.nki", u"E:/", u"Bass.nki"},
        {WIN, u"D:/LIBRARIES/Pack/a.nki", u"d:\\libraries", u"Pack\\a.nki"},
        {WIN, u"D:/a", u"D:/a/b", u".."},
        {WIN, u"D:/a/", u"d:\\A", u"."},
        {WIN, u"D:/x.nki", u"E:/", std::nullopt},
        {WIN, u"\\\\srv\\one\\x.nki", u"\\\\srv\\two", std::nullopt},
        {POSIX, u"/a/b/c.nki", u"/a", u"b/c.nki"},
        {POSIX, u"/a/B", u"/a/b", u"../B"},
        {POSIX, u"/x", u"/x/", u"."},
        {POSIX, u"rel/p/x.nki", u"/home/user/rel", u"p/x.nki"},
    };
    for (const RelativeCase& c : cases) {
        const std::optional<QString> got = relative_path(
            QString::fromUtf16(c.path), QString::fromUtf16(c.start), cwd_for(c.style), c.style);
        const std::optional<QString> want =
            c.relative ? std::optional<QString>(QString::fromUtf16(*c.relative)) : std::nullopt;
        EXPECT_EQ(got, want) << QString::fromUtf16(c.path).toStdString();
    }
}

TEST(PathRules, SplitKeepsRootsAndDropsTrailingSeparatorsOfTheFolderPart) {
    struct SplitCase {
        PathStyle style;
        const char16_t* path;
        const char16_t* folder;
        const char16_t* last;
    };
    const std::vector<SplitCase> cases = {
        {WIN, u"D:/Libraries\\Soft Pad.nki", u"D:/Libraries", u"Soft Pad.nki"},
        {WIN, u"E:/Bass.nki", u"E:/", u"Bass.nki"},
        {WIN, u"E:/", u"E:/", u""},
        {WIN, u"D:/a//\\b", u"D:/a", u"b"},
        {WIN, u"D:x.nki", u"D:", u"x.nki"},
        {WIN, u"\\\\srv\\share\\x.nki", u"\\\\srv\\share\\", u"x.nki"},
        {POSIX, u"/a/b", u"/a", u"b"},
        {POSIX, u"/x", u"/", u"x"},
        {POSIX, u"//x", u"//", u"x"},
        {POSIX, u"x", u"", u"x"},
        {POSIX, u"a\\b", u"", u"a\\b"},
    };
    for (const SplitCase& c : cases) {
        const PathSplit got = split_path(QString::fromUtf16(c.path), c.style);
        EXPECT_EQ(got.folder, QString::fromUtf16(c.folder))
            << QString::fromUtf16(c.path).toStdString();
        EXPECT_EQ(got.last, QString::fromUtf16(c.last)) << QString::fromUtf16(c.path).toStdString();
    }
}

struct LibraryCase {
    PathStyle style;
    const char16_t* full_path;
    const char16_t* scan_root;
    const char16_t* library;
};

TEST(PathRules, LibraryNameFollowsTheWorkedExampleAndItsFallbacks) {
    const std::vector<LibraryCase> cases = {
        // The worked example, scan folders as the folder dialog returns them.
        {WIN, u"D:/Libraries\\Orchestra Pack\\Instruments\\Violins.nki", u"D:/Libraries",
         u"Orchestra Pack"},
        {WIN, u"D:/Libraries\\Soft Pad.nki", u"D:/Libraries", u"Libraries"},
        {WIN, u"E:/Bass.nki", u"E:/", u"Library"},
        // Nested scan folders, the inner one listed first.
        {WIN, u"D:/Libraries/Orchestra Pack\\Instruments\\Violins.nki",
         u"D:/Libraries/Orchestra Pack", u"Instruments"},
        // The scan folder in another case and separator form than the file's path.
        {WIN, u"d:\\libraries\\Orchestra Pack\\Violins.nki", u"D:/Libraries", u"Orchestra Pack"},
        // Another drive: no relative path, so the folder that holds the file.
        {WIN, u"E:/Pack\\Sub\\x.nki", u"D:/Libraries", u"Sub"},
        {WIN, u"E:/x.nki", u"D:/Libraries", u"Library"},
        {POSIX, u"/lib/Pack/Sub/x.nki", u"/lib", u"Pack"},
        {POSIX, u"/lib/x.nki", u"/lib/", u"lib"},
        {POSIX, u"/x.nki", u"/", u"Library"},
        {POSIX, u"rel/Pack/x.nki", u"rel", u"Pack"},
    };
    for (const LibraryCase& c : cases) {
        EXPECT_EQ(detect_library_name(QString::fromUtf16(c.full_path),
                                      QString::fromUtf16(c.scan_root), c.style, cwd_for(c.style)),
                  QString::fromUtf16(c.library))
            << QString::fromUtf16(c.full_path).toStdString();
    }
}

}  // namespace
}  // namespace tembrio
