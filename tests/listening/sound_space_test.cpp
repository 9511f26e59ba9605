// The similar-sound search over the compact array: nearest first, never the instrument itself,
// found again by path.
#include "listening/sound_space.h"

#include <gtest/gtest.h>

#include "listening/similar_sounds.h"

namespace tembrio {
namespace {

SoundVector at(float x, float y) {
    SoundVector v{};
    v[0] = x;
    v[1] = y;
    return v;
}

TEST(SoundSpace, NearestFirstNeverItselfEachEntryWeighedByItsSpread) {
    SoundSpace space;
    // Entry 1 spreads about ten times wider than entry 0, so its steps weigh a tenth as much.
    space.add("/c", at(0, 0));
    space.add("/a", at(1, 0));
    space.add("/b", at(0, 15));
    space.add("/d", at(3, 30));
    space.add("/e", at(-1, -10));
    space.finish();
    ASSERT_EQ(space.size(), 5u);
    EXPECT_EQ(space.find("/b"), 2u);
    EXPECT_EQ(space.find("/x"), space.size());

    const std::vector<SoundSpace::Neighbour> near = space.nearest(space.find("/c"), 10);
    ASSERT_EQ(near.size(), 4u);
    std::vector<std::string> order;
    for (const auto& n : near) order.emplace_back(space.path(n.index));
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/b", "/e", "/d"}));
    for (std::size_t i = 1; i < near.size(); ++i) EXPECT_LE(near[i - 1].distance, near[i].distance);
    EXPECT_FLOAT_EQ(near[2].distance, space.distance(space.find("/c"), space.find("/e")));
    EXPECT_EQ(space.nearest(0, 2).size(), 2u);
    EXPECT_TRUE(space.nearest(99, 2).empty());
    EXPECT_LE(space.vector_bytes(), 5u * 256u);
}

TEST(SoundSpace, ItsBytesGiveItBackOnlyForTheStateTheyWereWrittenFor) {
    SoundSpace space;
    space.add("/b", at(0, 1));
    space.add("/a", at(2, 5));
    space.add("/c", at(-1, 3));
    space.finish();
    const QByteArray bytes = space.to_bytes({"/data/sounds.db", "state 1"});
    const SoundSpace back = SoundSpace::from_bytes(bytes, {"/data/sounds.db", "state 1"});
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.path(i), space.path(i));
        EXPECT_EQ(back.find(space.path(i)), i);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(back.distance(i, j), space.distance(i, j));
    }
    EXPECT_EQ(SoundSpace::from_bytes(bytes, {"/data/sounds.db", "state 2"}).size(), 0u);
    EXPECT_EQ(
        SoundSpace::from_bytes(bytes.left(bytes.size() - 1), {"/data/sounds.db", "state 1"}).size(),
        0u);
    EXPECT_EQ(SoundSpace::from_bytes(bytes + "x", {"/data/sounds.db", "state 1"}).size(), 0u);
    EXPECT_EQ(SoundSpace::from_bytes(QByteArray(), {"/data/sounds.db", "state 1"}).size(), 0u);
}

// The instrument a user names is found by its stored path however it is spelt: on Windows the
// scan stores the folder as it was added ("Z:/...") joined with "\\", and a user types "\\"
// throughout, in any letter case, or relative to the working folder.
TEST(FindInstrument, TheStoredPathAnyWayItIsSpelt) {
    SoundSpace space;
    space.add("Z:/tmp/lib\\Instruments\\Harp.nki", at(0, 0));
    space.add("Z:/tmp/lib\\Instruments\\Harp 2.nki", at(1, 0));
    space.add("/home/u/Lib/Instruments/Harp.nki", at(2, 0));
    space.finish();
    const struct {
        const char* given;
        const char* cwd;
        PathStyle style;
        std::size_t found;
    } cases[] = {
        {"Z:/tmp/lib\\Instruments\\Harp.nki", "C:\\", PathStyle::windows, 0},
        {"Z:\\tmp\\lib\\Instruments\\Harp.nki", "C:\\", PathStyle::windows, 0},
        {"z:/TMP/lib/instruments/harp.nki", "C:\\", PathStyle::windows, 0},
        {"Instruments\\Harp 2.nki", "Z:\\tmp\\lib", PathStyle::windows, 1},
        {"Z:\\tmp\\lib\\Instruments\\.\\Harp.nki", "C:\\", PathStyle::windows, 0},
        {"Z:\\tmp\\lib\\Instruments\\Harp 3.nki", "C:\\", PathStyle::windows, 3},
        // POSIX paths keep their letter case and know no "\\" separator.
        {"/home/u/Lib/./Instruments/Harp.nki", "/", PathStyle::posix, 2},
        {"Instruments/Harp.nki", "/home/u/Lib", PathStyle::posix, 2},
        {"/home/u/lib/Instruments/Harp.nki", "/", PathStyle::posix, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(
            find_instrument(space, QString::fromUtf8(c.given), QString::fromUtf8(c.cwd), c.style),
            c.found);
    }
}

}  // namespace
}  // namespace tembrio
