// The native form of a path for display and hand-over, and the rule by which two scan folder
// texts count as one listed folder, in both path styles on any host.
#include "common/path_style.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "index/library_scan.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;

struct NativeCase {
    const char* why;
    PathStyle style;
    QString path;
    QString expected;
};

TEST(NativePath, SeparatorsOnlyChange) {
    const NativeCase cases[] = {
        {"a scan folder in Qt's form joined with backslashes", WIN,
         QStringLiteral("D:/Libraries/Kontakt Libraries\\China\\Erhu\\Erhu.nki"),
         QStringLiteral("D:\\Libraries\\Kontakt Libraries\\China\\Erhu\\Erhu.nki")},
        {"already native", WIN, QStringLiteral("D:\\音色 库\\暖 弦.nki"),
         QStringLiteral("D:\\音色 库\\暖 弦.nki")},
        {"a share", WIN, QStringLiteral("//nas/Sounds/Pad.nki"),
         QStringLiteral("\\\\nas\\Sounds\\Pad.nki")},
        {"case, repeated separators and dots stay", WIN, QStringLiteral("d:/A//./b/../Pad.NKI"),
         QStringLiteral("d:\\A\\\\.\\b\\..\\Pad.NKI")},
        {"a drive root", WIN, QStringLiteral("E:/"), QStringLiteral("E:\\")},
        {"empty", WIN, QString(), QString()},
        {"POSIX keeps a backslash, an ordinary character there", POSIX,
         QStringLiteral("/home/u/Libs\\Strings/Pad.nki"),
         QStringLiteral("/home/u/Libs\\Strings/Pad.nki")},
    };
    for (const NativeCase& c : cases) {
        EXPECT_EQ(native_path(c.path, c.style), c.expected) << c.why;
    }
}

TEST(NativePath, HostStyleIsTheHostsSeparator) {
    const QString mixed = QStringLiteral("D:/Libraries\\Pad.nki");
#ifdef _WIN32
    EXPECT_EQ(native_path(mixed), QStringLiteral("D:\\Libraries\\Pad.nki"));
#else
    EXPECT_EQ(native_path(mixed), mixed);
#endif
}

struct SameFolderCase {
    const char* why;
    PathStyle style;
    QString listed;
    QString added;
    bool same;
};

TEST(ScanFolderListKey, WhichTextsNameOneListedFolder) {
    const SameFolderCase cases[] = {
        {"Windows: other letter case", WIN, QStringLiteral("D:/Libraries"),
         QStringLiteral("d:/LIBRARIES"), true},
        {"Windows: other separators", WIN, QStringLiteral("D:/Kontakt Libraries/China"),
         QStringLiteral("D:\\Kontakt Libraries\\China"), true},
        {"Windows: both, and Chinese", WIN, QStringLiteral("D:/音色库/Strings"),
         QStringLiteral("d:\\音色库\\STRINGS"), true},
        {"Windows: a trailing separator", WIN, QStringLiteral("D:/Libraries"),
         QStringLiteral("D:\\Libraries\\"), true},
        {"Windows: a doubled separator", WIN, QStringLiteral("D:/Libraries/Orchestra"),
         QStringLiteral("D:\\\\Libraries\\Orchestra"), true},
        {"Windows: a share in both forms", WIN, QStringLiteral("//NAS/Sounds"),
         QStringLiteral("\\\\nas\\sounds\\"), true},
        {"Windows: a drive root with and without its separator differ", WIN, QStringLiteral("D:/"),
         QStringLiteral("D:"), false},
        {"Windows: a drive root in both forms", WIN, QStringLiteral("D:/"), QStringLiteral("d:\\"),
         true},
        {"Windows: a share is not a rooted folder", WIN, QStringLiteral("//nas/Sounds"),
         QStringLiteral("/nas/Sounds"), false},
        {"Windows: another folder", WIN, QStringLiteral("D:/Libraries"),
         QStringLiteral("D:/Libraries2"), false},
        {"Windows: another drive", WIN, QStringLiteral("D:/Libraries"),
         QStringLiteral("E:/Libraries"), false},
        {"Windows: non-ASCII letter case", WIN, QStringLiteral("D:/Ärger"),
         QStringLiteral("d:\\ärger"), true},
        {"POSIX: letter case counts", POSIX, QStringLiteral("/srv/Libraries"),
         QStringLiteral("/srv/libraries"), false},
        {"POSIX: a trailing separator counts", POSIX, QStringLiteral("/srv/Libraries"),
         QStringLiteral("/srv/Libraries/"), false},
        {"POSIX: a backslash is no separator", POSIX, QStringLiteral("/srv/a/b"),
         QStringLiteral("/srv/a\\b"), false},
        {"POSIX: the exact text", POSIX, QStringLiteral("/srv/音色"), QStringLiteral("/srv/音色"),
         true},
    };
    for (const SameFolderCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(scan_folder_list_key(c.listed, c.style) == scan_folder_list_key(c.added, c.style),
                  c.same);
        QStringList folders{QStringLiteral("X:/first"), c.listed};
        const QStringList before = folders;
        const ListChange change = add_scan_folder(folders, c.added, c.style);
        if (c.same) {
            EXPECT_EQ(change, ListChange::already_listed);
            EXPECT_EQ(folders, before);
        } else {
            EXPECT_EQ(change, ListChange::changed);
            EXPECT_EQ(folders, before + QStringList{c.added});
        }
    }
}

TEST(ScanFolderListKey, AddingKeepsTheTextAsChosen) {
    QStringList folders;
    EXPECT_EQ(add_scan_folder(folders, QStringLiteral("D:/Kontakt Libraries"), WIN),
              ListChange::changed);
    EXPECT_EQ(folders, QStringList{QStringLiteral("D:/Kontakt Libraries")});
    EXPECT_EQ(add_scan_folder(folders, QStringLiteral("d:\\kontakt libraries"), WIN),
              ListChange::already_listed);
    EXPECT_EQ(folders, QStringList{QStringLiteral("D:/Kontakt Libraries")});
}

}  // namespace
}  // namespace tembrio
