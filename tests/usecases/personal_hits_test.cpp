// The personal lists' hits take their names and libraries from the index rows that name the
// same file by the found-path key, whatever separators and letter case the scan stored.
#include <gtest/gtest.h>

#include <QDir>

#include "index/index_database.h"
#include "settings/scan_folder_file.h"
#include "tests/support/test_support.h"
#include "usecases/personal_lists.h"
#include "usecases/scan_folders.h"

namespace tembrio {
namespace {

TEST(PersonalHits, RowsAreFoundByTheFoundPathKey) {
    const QString db = test::fresh_folder_for_current_test() + QStringLiteral("/sounds.db");
    ensure_database(db);
    // As the scan stores them from a scan folder chosen as "D:/Kontakt Libraries".
    replace_sounds(db, {
                           {QStringLiteral("Erhu Legato"),
                            QStringLiteral("D:/Kontakt Libraries\\East Asian Instruments\\"
                                           "Instruments\\Erhu Legato.nki"),
                            QStringLiteral("East Asian Instruments")},
                           {QStringLiteral("Erhu Legato"),
                            QStringLiteral("D:/Other\\Erhu Legato.nki"), QStringLiteral("Other")},
                           {QStringLiteral("Pipa"), QStringLiteral("E:\\Libs\\Plucked\\Pipa.nki"),
                            QStringLiteral("Plucked Strings")},
                       });
    const QStringList kept{
        // The form a favourite is kept in (Qt's "/"), another letter case, and one not indexed.
        QStringLiteral("D:/Kontakt Libraries/East Asian Instruments/Instruments/Erhu Legato.nki"),
        QStringLiteral("e:/libs/plucked/../Plucked/Pipa.nki"),
        QStringLiteral("F:/Loose/Dizi.nki"),
    };
    const PersonalHits shown = personal_hits(PersonalList::favorites, kept, db, PathStyle::windows);
    ASSERT_EQ(shown.hits.size(), 3u);
    EXPECT_EQ(shown.hits[0].library, QStringLiteral("East Asian Instruments"));
    EXPECT_EQ(shown.hits[0].name, QStringLiteral("Erhu Legato"));
    EXPECT_EQ(shown.hits[0].path, kept[0]);
    EXPECT_EQ(shown.hits[1].library, QStringLiteral("Plucked Strings"));
    EXPECT_EQ(shown.hits[1].name, QStringLiteral("Pipa"));
    // Not in the index: the file's own name and folder.
    EXPECT_EQ(shown.hits[2].name, QStringLiteral("Dizi"));
    EXPECT_EQ(shown.hits[2].library, QStringLiteral("Loose"));

    // On a system whose paths are case-sensitive, another letter case is another file.
    const PersonalHits posix =
        personal_hits(PersonalList::favorites, {QStringLiteral("E:\\libs\\Plucked\\Pipa.nki")}, db,
                      PathStyle::posix);
    EXPECT_NE(posix.hits[0].library, QStringLiteral("Plucked Strings"));
}

// remove-path finds the folder by the rule add-path refuses a second form by: on Windows letter
// case and separators do not count; elsewhere the text does.
TEST(RemoveFolder, AnotherFormOfAListedFolderRemovesIt) {
    const QString file = test::fresh_folder_for_current_test() + QStringLiteral("/scan_paths.json");
    test::write_file(file, "[\"D:\\\\Other Libs\", \"E:/Keep\"]");
    const FolderEditReport posix =
        remove_folder(file, QStringLiteral("d:\\other libs"), {}, false, PathStyle::posix);
    EXPECT_EQ(posix.kind, FolderEditReport::Kind::not_listed);
    const FolderEditReport windows =
        remove_folder(file, QStringLiteral("d:/other libs"), {}, false, PathStyle::windows);
    EXPECT_EQ(windows.kind, FolderEditReport::Kind::removed);
    EXPECT_EQ(read_scan_folders(file), QStringList{QStringLiteral("E:/Keep")});
}

}  // namespace
}  // namespace tembrio
