// The files beside an instrument: its folder and its NKS preview, as text rules over both path
// styles, and the look-up of a preview on disk.
#include "index/instrument_files.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {
namespace {

constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;

struct RuleCase {
    const char* why;
    PathStyle style;
    const char16_t* path;
    const char16_t* expected;
};

TEST(PreviewPath, BesideTheInstrumentInItsPreviewsFolder) {
    const std::vector<RuleCase> cases = {
        {"the example of NKS libraries", POSIX, u"Instruments/Warm Pad.nki",
         u"Instruments/.previews/Warm Pad.nki.ogg"},
        {"an absolute POSIX path", POSIX, u"/home/u/Libs/Lush/Cello Sustain.nki",
         u"/home/u/Libs/Lush/.previews/Cello Sustain.nki.ogg"},
        {"dots inside the name stay, the whole file name gets .ogg", WIN,
         u"D:\\Libs\\Keys\\Mk.II Piano v1.2.nki",
         u"D:\\Libs\\Keys\\.previews\\Mk.II Piano v1.2.nki.ogg"},
        {"a suffix in other letter case is kept as written", WIN, u"D:\\Libs\\Pad.NKI",
         u"D:\\Libs\\.previews\\Pad.NKI.ogg"},
        {"Chinese folder and file names", WIN, u"E:\\音色库\\民族\\古筝 轮指.nki",
         u"E:\\音色库\\民族\\.previews\\古筝 轮指.nki.ogg"},
        {"mixed separators: the last one is used after .previews", WIN,
         u"D:/Libraries\\Orchestra/Strings\\Violins.nki",
         u"D:/Libraries\\Orchestra/Strings\\.previews\\Violins.nki.ogg"},
        {"a forward slash last on Windows", WIN, u"D:\\Libraries\\Orchestra/Violins.nki",
         u"D:\\Libraries\\Orchestra/.previews/Violins.nki.ogg"},
        {"a backslash is part of a POSIX name", POSIX, u"/libs/odd\\name.nki",
         u"/libs/.previews/odd\\name.nki.ogg"},
        {"a folder named like an instrument file", POSIX, u"/libs/Pads.nki/Glass.nki",
         u"/libs/Pads.nki/.previews/Glass.nki.ogg"},
        {"a file in a drive's root", WIN, u"D:\\Bass.nki", u"D:\\.previews\\Bass.nki.ogg"},
        {"a file in the POSIX root", POSIX, u"/Bass.nki", u"/.previews/Bass.nki.ogg"},
        {"a bare name: the style's separator", WIN, u"Bass.nki", u".previews\\Bass.nki.ogg"},
        {"a name in a drive's current folder", WIN, u"D:Bass.nki", u"D:.previews\\Bass.nki.ogg"},
        {"a path that ends with a separator names no file", WIN, u"D:\\Libs\\", u""},
        {"the empty path", POSIX, u"", u""},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(preview_path(QString::fromUtf16(c.path), c.style), QString::fromUtf16(c.expected))
            << c.why;
    }
}

TEST(ContainingFolder, TextBeforeTheLastSeparator) {
    const std::vector<RuleCase> cases = {
        {"POSIX", POSIX, u"/home/u/Libs/Cello.nki", u"/home/u/Libs"},
        {"Windows, mixed", WIN, u"D:/Libs\\Lush/Cello.nki", u"D:/Libs\\Lush"},
        {"a backslash in a POSIX name is no separator", POSIX, u"/libs/a\\b.nki", u"/libs"},
        {"drive root keeps its separator", WIN, u"D:\\Cello.nki", u"D:\\"},
        {"drive root with a slash", WIN, u"D:/Cello.nki", u"D:/"},
        {"POSIX root", POSIX, u"/Cello.nki", u"/"},
        {"a drive's current folder", WIN, u"D:Cello.nki", u"D:"},
        {"no folder", POSIX, u"Cello.nki", u""},
        {"a folder named like a file", WIN, u"D:\\Pads.nki\\Glass.nki", u"D:\\Pads.nki"},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(containing_folder(QString::fromUtf16(c.path), c.style),
                  QString::fromUtf16(c.expected))
            << c.why;
    }
}

class FindPreview : public ::testing::Test {
protected:
    void SetUp() override { root_ = test::fresh_folder_for_current_test(); }
    QString at(const QString& relative) const { return QDir(root_).filePath(relative); }
    QString root_;
};

TEST_F(FindPreview, AnExistingPreviewFileIsFound) {
    const QString instrument = at(QStringLiteral("音色 库/Pads/Warm.Pad v2.nki"));
    const QString preview = at(QStringLiteral("音色 库/Pads/.previews/Warm.Pad v2.nki.ogg"));
    test::write_file(instrument, "nki");
    test::write_file(preview, "OggS");
    EXPECT_EQ(find_preview(instrument), preview);
}

TEST_F(FindPreview, NoPreviewsFolderGivesNothing) {
    const QString instrument = at(QStringLiteral("Lib/Cello.nki"));
    test::write_file(instrument, "nki");
    EXPECT_EQ(find_preview(instrument), QString());
    EXPECT_FALSE(QDir(at(QStringLiteral("Lib/.previews"))).exists()) << "looking creates nothing";
}

TEST_F(FindPreview, OtherFilesInThePreviewsFolderDoNotCount) {
    const QString instrument = at(QStringLiteral("Lib/Cello.nki"));
    test::write_file(instrument, "nki");
    // Without the instrument's own suffix, or for another instrument.
    test::write_file(at(QStringLiteral("Lib/.previews/Cello.ogg")), "OggS");
    test::write_file(at(QStringLiteral("Lib/.previews/Cello Legato.nki.ogg")), "OggS");
    EXPECT_EQ(find_preview(instrument), QString());
}

TEST_F(FindPreview, AFolderNamedLikeThePreviewIsNoPreview) {
    const QString instrument = at(QStringLiteral("Lib/Cello.nki"));
    test::write_file(instrument, "nki");
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("Lib/.previews/Cello.nki.ogg"))));
    EXPECT_EQ(find_preview(instrument), QString());
}

TEST_F(FindPreview, AnInstrumentInAFolderNamedLikeAFile) {
    const QString instrument = at(QStringLiteral("Lib/Pads.nki/Glass.nki"));
    const QString preview = at(QStringLiteral("Lib/Pads.nki/.previews/Glass.nki.ogg"));
    test::write_file(instrument, "nki");
    test::write_file(preview, "OggS");
    EXPECT_EQ(find_preview(instrument), preview);
}

}  // namespace
}  // namespace tembrio
