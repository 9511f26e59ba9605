// The favourites and recent lists: path identity, the edits, the limit, and edits from two
// writers at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

TEST(PersonalPathKey, SeparatorsAndCaseCountOnlyOnPosix) {
    struct Case {
        const char* a;
        const char* b;
        PathStyle style;
        bool same;
    };
    const Case cases[] = {
        {"D:/Libs\\China\\Erhu.nki", "d:\\libs\\china\\erhu.nki", PathStyle::windows, true},
        {"D:/Libs/Erhu.nki", "D:/Libs/Erhu2.nki", PathStyle::windows, false},
        {"\\\\server\\Share/x.nki", "\\\\SERVER\\share\\X.NKI", PathStyle::windows, true},
        {"/libs/Erhu.nki", "/libs/erhu.nki", PathStyle::posix, false},
        {"/libs/a\\b.nki", "/libs/a/b.nki", PathStyle::posix, false},
        {"/libs/Erhu.nki", "/libs/Erhu.nki", PathStyle::posix, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(personal_path_key(c.a, c.style) == personal_path_key(c.b, c.style), c.same);
        EXPECT_EQ(contains_personal_path({QString::fromUtf8(c.a)}, c.b, c.style), c.same);
    }
}

class FavoritesFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file() const { return QDir(dir_.path()).filePath("favorites.json"); }
    QTemporaryDir dir_;
};

TEST_F(FavoritesFile, NoFileGivesEmptyListsAndReadingWritesNothing) {
    const PersonalLists lists = read_personal_lists(file());
    EXPECT_TRUE(lists.favorites.isEmpty());
    EXPECT_TRUE(lists.recent.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(FavoritesFile, AddAndRemoveKeepOrderAndRefuseRepeats) {
    EXPECT_TRUE(add_favorite(file(), "/libs/A.nki"));
    EXPECT_TRUE(add_favorite(file(), "/libs/音色 B.nki"));
    EXPECT_FALSE(add_favorite(file(), "/libs/A.nki"));
    EXPECT_EQ(read_personal_lists(file()).favorites,
              (QStringList{"/libs/A.nki", "/libs/音色 B.nki"}));
    EXPECT_FALSE(remove_favorite(file(), "/libs/C.nki"));
    EXPECT_TRUE(remove_favorite(file(), "/libs/A.nki"));
    EXPECT_EQ(read_personal_lists(file()).favorites, QStringList{"/libs/音色 B.nki"});
#ifndef _WIN32
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther |
                                                 QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
#endif
}

TEST_F(FavoritesFile, RecentIsNewestFirstEachOnceAndCapped) {
    for (int i = 0; i < RECENT_LIMIT + 5; ++i) record_recent(file(), QString("/libs/%1.nki").arg(i));
    record_recent(file(), "/libs/10.nki");  // loaded again: moves to the front, kept once
    const QStringList recent = read_personal_lists(file()).recent;
    ASSERT_EQ(recent.size(), RECENT_LIMIT);
    EXPECT_EQ(recent[0], "/libs/10.nki");
    EXPECT_EQ(recent[1], QString("/libs/%1.nki").arg(RECENT_LIMIT + 4));
    EXPECT_EQ(recent.count("/libs/10.nki"), 1);
    // The oldest ones fell off the end.
    EXPECT_FALSE(recent.contains("/libs/0.nki"));
    EXPECT_FALSE(recent.contains("/libs/4.nki"));
    EXPECT_TRUE(recent.contains("/libs/5.nki"));
    EXPECT_TRUE(read_personal_lists(file()).favorites.isEmpty());
}

TEST_F(FavoritesFile, AHandEditedFileIsReadAsFarAsItMakesSense) {
    test::write_file(file(), R"({"favorites": ["/a.nki", 3, "/a.nki", "/b.nki"], "recent": "x"})");
    const PersonalLists lists = read_personal_lists(file());
    EXPECT_EQ(lists.favorites, (QStringList{"/a.nki", "/b.nki"}));
    EXPECT_TRUE(lists.recent.isEmpty());
}

TEST_F(FavoritesFile, AnUnreadableFileIsKeptAsideNotLost) {
    test::write_file(file(), "{ not json");
    EXPECT_TRUE(add_favorite(file(), "/libs/A.nki"));
    EXPECT_EQ(read_personal_lists(file()).favorites, QStringList{"/libs/A.nki"});
    const QStringList kept =
        QDir(dir_.path()).entryList({"favorites.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(test::read_file(QDir(dir_.path()).filePath(kept[0])), QByteArray("{ not json"));
}

TEST_F(FavoritesFile, TwoWritersAtOnceLoseNothing) {
    constexpr int EACH = 15;
    auto writer = [&](const QString& prefix) {
        for (int i = 0; i < EACH; ++i) {
            add_favorite(file(), QString("%1/%2.nki").arg(prefix).arg(i));
            record_recent(file(), QString("%1/%2.nki").arg(prefix).arg(i));
        }
    };
    std::thread a(writer, QStringLiteral("/a"));
    std::thread b(writer, QStringLiteral("/b"));
    a.join();
    b.join();
    const PersonalLists lists = read_personal_lists(file());
    EXPECT_EQ(lists.favorites.size(), 2 * EACH);
    EXPECT_EQ(lists.recent.size(), 2 * EACH);
    for (int i = 0; i < EACH; ++i) {
        EXPECT_TRUE(lists.favorites.contains(QString("/a/%1.nki").arg(i)));
        EXPECT_TRUE(lists.favorites.contains(QString("/b/%1.nki").arg(i)));
    }
}

}  // namespace
}  // namespace tembrio
