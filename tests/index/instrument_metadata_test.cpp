// The reader of what instrument and library files say about themselves, over files written by
// the tests from the documented layouts: each Kontakt generation, empty and Chinese texts,
// truncations at every byte, absurd counts, and files that are no files or change under it.
#include "index/instrument_metadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/support/fifo.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {
namespace {

namespace fx = fixtures;

ByteSource memory(const QByteArray& bytes, std::size_t* largest_read = nullptr) {
    ByteSource source;
    source.size = bytes.size();
    source.read_prefix = [bytes, largest_read](std::size_t length, QByteArray& out) {
        if (largest_read) *largest_read = std::max(*largest_read, length);
        out = bytes.left(qsizetype(std::min<std::size_t>(length, std::size_t(bytes.size()))));
        return true;
    };
    return source;
}

InstrumentMetadata expected_of(const fx::SoundInfo& info) {
    return {info.name,       info.author,     info.vendor,    info.comment,
            info.bank_chain, info.attributes, info.properties};
}

fx::SoundInfo english() {
    return {"Warm Strings Ensemble",
            "Jane Doe",
            "Example Audio",
            "Lush legato strings",
            {"Kontakt", "Orchestral", "Strings"},
            {"KontaktInstrument", "Bowed Strings", "Warm"},
            {{"\\@color", "7"}, {"\\@soundtype", "Strings"}, {"\\@visib", "1"}}};
}

fx::SoundInfo chinese() {
    return {QString::fromUtf8("温暖的弦乐 合奏"),
            QString::fromUtf8("张三"),
            QString::fromUtf8("东方音源"),
            QString::fromUtf8("古筝与二胡的合奏，带 🎻 泛音"),
            {QString::fromUtf8("民族"), QString::fromUtf8("弦乐")},
            {QString::fromUtf8("温暖"), "Ethnic"},
            {{"\\@tempo", QString::fromUtf8("一百二十")}}};
}

fx::SoundInfo empty_texts() { return {}; }

struct ReadCase {
    const char* why;
    QByteArray bytes;
    bool library;
    MetadataSource source;
    InstrumentMetadata instrument;
    ProductHints product;
};

TEST(InstrumentMetadata, ReadsEveryGenerationAndKind) {
    const fx::SoundInfo en = english();
    const fx::SoundInfo zh = chinese();
    const fx::SoundInfo none = empty_texts();
    // Attributes of the old XML are values only, properties other than the four are kept with
    // lower-cased keys.
    fx::SoundInfo en_plain = en;
    en_plain.properties = {};
    fx::SoundInfo old = zh;
    old.properties = {{"category", QString::fromUtf8("弹拨")}};
    const std::vector<ReadCase> cases = {
        {"Kontakt 5+ container, English", fx::container(en).bytes, false,
         MetadataSource::kontakt5_container, expected_of(en), {}},
        {"Kontakt 5+ container, Chinese with a surrogate pair", fx::container(zh).bytes, false,
         MetadataSource::kontakt5_container, expected_of(zh), {}},
        {"Kontakt 5+ container, every text and list empty", fx::container(none).bytes, false,
         MetadataSource::kontakt5_container, expected_of(none), {}},
        {"the sound info beyond the first read, within the bound",
         fx::container(en, 30 * 1024).bytes, false, MetadataSource::kontakt5_container,
         expected_of(en), {}},
        {"a large subtree after the sound info is not needed",
         fx::container(en, 0, 900 * 1024).bytes, false, MetadataSource::kontakt5_container,
         expected_of(en), {}},
        {"Kontakt 2-4 XML, Chinese", fx::xml_instrument(old).bytes, false,
         MetadataSource::kontakt2_xml, expected_of(old), {}},
        {"Kontakt 2-4 XML, empty texts", fx::xml_instrument(none).bytes, false,
         MetadataSource::kontakt2_xml, expected_of(none), {}},
        {"Kontakt 2-4 XML far into the file", fx::xml_instrument(en_plain, 40 * 1024).bytes,
         false, MetadataSource::kontakt2_xml, expected_of(en_plain), {}},
        {"a monolith with a sound-info item in its first KB",
         fx::monolith(fx::container(en).bytes, 100), false, MetadataSource::kontakt5_container,
         expected_of(en), {}},
        {".nicnt product hints", fx::nicnt("Example Strings", "Example Audio"), true,
         MetadataSource::product_hints, {}, {"Example Strings", "Example Audio"}},
        {".nicnt product hints in Chinese",
         fx::nicnt(QString::fromUtf8("东方古筝"), QString::fromUtf8("东方音源")), true,
         MetadataSource::product_hints, {}, {QString::fromUtf8("东方古筝"),
                                             QString::fromUtf8("东方音源")}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::size_t largest = 0;
        const ByteSource source = memory(c.bytes, &largest);
        const MetadataReading r =
            c.library ? read_product_hints(source) : read_instrument_metadata(source);
        EXPECT_EQ(r.status, ReadStatus::read);
        EXPECT_EQ(r.reason, NoMetadataReason::none);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.instrument, c.instrument);
        EXPECT_EQ(r.product, c.product);
        EXPECT_LE(largest, METADATA_MAX_READ);
        EXPECT_LE(r.bytes_read, std::size_t(c.bytes.size()));
    }
}

TEST(InstrumentMetadata, ReadsOnlyTheFirstBytesOfALargeFile) {
    std::size_t largest = 0;
    const QByteArray big = fx::container(english(), 0, 4 * 1024 * 1024).bytes;
    EXPECT_EQ(read_instrument_metadata(memory(big, &largest)).status, ReadStatus::read);
    EXPECT_EQ(largest, METADATA_FIRST_READ);

    largest = 0;
    const QByteArray mono = fx::monolith(QByteArray(4 * 1024 * 1024, '\x01'), 0);
    const MetadataReading r = read_instrument_metadata(memory(mono, &largest));
    EXPECT_EQ(r.reason, NoMetadataReason::monolith);
    EXPECT_EQ(largest, METADATA_FIRST_READ);
}

struct NothingCase {
    const char* why;
    QByteArray bytes;
    bool library;
    NoMetadataReason reason;
};

TEST(InstrumentMetadata, AnswersNoMetadataForWhatItDoesNotUnderstand) {
    const fx::SoundInfo en = english();
    const fx::SoundInfoData data = fx::sound_info_data(en);
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        QByteArray d = data.bytes;
        fx::set_u32(d, at, value);
        return fx::container_from_data(d).bytes;
    };
    fx::Container long_item = fx::container(en);
    fx::set_u64(long_item.bytes, long_item.item_at, std::uint64_t(1) << 62);
    fx::Container short_item = fx::container(en);
    fx::set_u64(short_item.bytes, short_item.item_at, 8);
    fx::Container item_past_end = fx::container(en);
    fx::set_u64(item_past_end.bytes, item_past_end.item_at,
                std::uint64_t(item_past_end.bytes.size()));
    fx::Container no_terminator = fx::container(en);
    fx::set_u32(no_terminator.bytes, no_terminator.data_at - 24 + 12, 7);
    fx::Container bad_version = fx::container(en);
    fx::set_u32(bad_version.bytes, bad_version.data_at, 2);
    // The three parts of the sound-info version follow its first word.
    const auto other_version = [&](std::size_t part, std::uint32_t value) {
        fx::Container c = fx::container(en);
        fx::set_u32(c.bytes, c.data_at + 4 + 4 * part, value);
        return c.bytes;
    };
    fx::Container other_container = fx::container(en);
    fx::set_u32(other_container.bytes, 8, 2);
    fx::Container header_too_small = fx::container(en);
    fx::set_u64(header_too_small.bytes, 0, 12);
    QByteArray trailing = data.bytes;
    fx::put_u32(trailing, 0);
    QByteArray xml_broken = fx::xml_instrument(en).bytes;
    xml_broken.replace("</banks>", "</bank>");
    QByteArray xml_other_root = fx::xml_instrument(en).bytes;
    xml_other_root.replace("<soundinfo", "<soundinfx");
    QByteArray nicnt_no_name = fx::nicnt("", "");
    QByteArray nicnt_garbage = fx::nicnt("A", "B");
    nicnt_garbage.replace("<ProductHints", "<ProductHintz");

    const std::vector<NothingCase> cases = {
        {"one byte", QByteArray(1, 'x'), false, NoMetadataReason::unknown_format},
        {"random bytes", QByteArray(5000, '\x42'), false, NoMetadataReason::unknown_format},
        {"a monolith whose sound info lies past its first KB",
         fx::monolith(fx::container(en).bytes, 2000), false, NoMetadataReason::monolith},
        {"a container without a sound-info item",
         fx::container(en).bytes.replace(QByteArray("DSIN\x6c\0\0\0", 8),
                                         QByteArray("DSIN\x6d\0\0\0", 8)),
         false, NoMetadataReason::no_sound_info},
        {"an absurd name length", patched(data.name_count_at, 0xFFFFFFFFu), false,
         NoMetadataReason::damaged_sound_info},
        {"a name length one unit too long", patched(data.name_count_at, en.name.size() + 1),
         false, NoMetadataReason::damaged_sound_info},
        {"an absurd bank count", patched(data.bank_count_at, 0xFFFFFFFFu), false,
         NoMetadataReason::damaged_sound_info},
        {"a bank count one too many", patched(data.bank_count_at, 4), false,
         NoMetadataReason::damaged_sound_info},
        {"an absurd attribute count", patched(data.attribute_count_at, 0x40000000u), false,
         NoMetadataReason::damaged_sound_info},
        {"an absurd property count", patched(data.property_count_at, 0x7FFFFFFFu), false,
         NoMetadataReason::damaged_sound_info},
        {"the reserved word not zero", patched(data.reserved_at, 5), false,
         NoMetadataReason::damaged_sound_info},
        {"fields that stop before the item's end", fx::container_from_data(trailing).bytes,
         false, NoMetadataReason::damaged_sound_info},
        {"an item length beyond any file", long_item.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"an item length shorter than its header", short_item.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"an item that runs past the file's end", item_past_end.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"no terminator before the data", no_terminator.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"an unknown sound-info version", bad_version.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"a sound-info version of another major part", other_version(0, 3), false,
         NoMetadataReason::damaged_sound_info},
        {"a sound-info version of another minor part", other_version(1, 2), false,
         NoMetadataReason::damaged_sound_info},
        {"a sound-info version of another last part", other_version(2, 1), false,
         NoMetadataReason::damaged_sound_info},
        {"a container of another version", other_container.bytes, false,
         NoMetadataReason::unknown_format},
        {"a container header shorter than itself", header_too_small.bytes, false,
         NoMetadataReason::damaged_sound_info},
        {"broken XML", xml_broken, false, NoMetadataReason::damaged_sound_info},
        {"XML of another root", xml_other_root, false, NoMetadataReason::damaged_sound_info},
        {"a .nicnt naming nothing", nicnt_no_name, true, NoMetadataReason::no_product_hints},
        {"a .nicnt of another document", nicnt_garbage, true,
         NoMetadataReason::no_product_hints},
        {"a .nicnt without the magic", QByteArray(600, 'a'), true,
         NoMetadataReason::unknown_format},
        {"a .nicnt that ends before its hints", fx::mtd_magic(), true,
         NoMetadataReason::no_product_hints},
    };
    for (const NothingCase& c : cases) {
        SCOPED_TRACE(c.why);
        const ByteSource source = memory(c.bytes);
        const MetadataReading r =
            c.library ? read_product_hints(source) : read_instrument_metadata(source);
        EXPECT_EQ(r.status, ReadStatus::no_metadata);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.source, MetadataSource::none);
        EXPECT_EQ(r.instrument, InstrumentMetadata{});
        EXPECT_EQ(r.product, ProductHints{});
    }
}

// A file cut at any byte has lost part of what it promised: never read as metadata.
TEST(InstrumentMetadata, ATruncationAtEveryByteGivesNoMetadata) {
    const fx::Container c = fx::container(chinese());
    for (std::size_t cut = 0; cut < c.item_end; ++cut) {
        const MetadataReading r = read_instrument_metadata(memory(c.bytes.left(qsizetype(cut))));
        ASSERT_EQ(r.status, ReadStatus::no_metadata) << cut;
        ASSERT_EQ(r.instrument, InstrumentMetadata{}) << cut;
    }
    const fx::XmlInstrument x = fx::xml_instrument(chinese());
    for (std::size_t cut = 0; cut < x.xml_end; ++cut) {
        const MetadataReading r = read_instrument_metadata(memory(x.bytes.left(qsizetype(cut))));
        ASSERT_EQ(r.status, ReadStatus::no_metadata) << cut;
    }
    const QByteArray hints = fx::nicnt("Example Strings", "Example Audio");
    const qsizetype name_end = hints.indexOf("</Name>") + 7;
    for (qsizetype cut = 0; cut < name_end; ++cut) {
        ASSERT_EQ(read_product_hints(memory(hints.left(cut))).status, ReadStatus::no_metadata)
            << cut;
    }
}

// Fields cut at every byte inside a consistent frame (the item's and file's lengths fitted to
// the cut): every field's bounds are checked on their own.
TEST(InstrumentMetadata, FieldsCutAtEveryByteInAConsistentFrame) {
    const QByteArray data = fx::sound_info_data(chinese()).bytes;
    for (qsizetype cut = 0; cut < data.size(); ++cut) {
        const MetadataReading r =
            read_instrument_metadata(memory(fx::container_from_data(data.left(cut)).bytes));
        ASSERT_EQ(r.status, ReadStatus::no_metadata) << cut;
        ASSERT_EQ(r.reason, NoMetadataReason::damaged_sound_info) << cut;
    }
}

TEST(InstrumentMetadata, AFileThatShrinksOrFailsWhileReadGivesNothing) {
    const QByteArray whole = fx::container(english(), 30 * 1024).bytes;
    // The size was taken before the file lost its second half.
    ByteSource shrinking = memory(whole.left(whole.size() / 2));
    shrinking.size = whole.size();
    const MetadataReading r = read_instrument_metadata(shrinking);
    EXPECT_EQ(r.status, ReadStatus::no_metadata);

    // A file that shrinks between the first and the second read.
    int reads = 0;
    ByteSource later;
    later.size = whole.size();
    later.read_prefix = [&](std::size_t length, QByteArray& out) {
        out = whole.left(qsizetype(++reads == 1 ? length : 100));
        return true;
    };
    EXPECT_EQ(read_instrument_metadata(later).status, ReadStatus::no_metadata);
    EXPECT_EQ(reads, 2);

    ByteSource failing;
    failing.size = whole.size();
    failing.read_prefix = [](std::size_t, QByteArray&) { return false; };
    EXPECT_EQ(read_instrument_metadata(failing).status, ReadStatus::unreadable);
    EXPECT_EQ(read_instrument_metadata(failing).reason, NoMetadataReason::cannot_read);

    ByteSource empty = memory({});
    EXPECT_EQ(read_instrument_metadata(empty).reason, NoMetadataReason::empty_file);
}

TEST(InstrumentMetadata, FilesOnDisk) {
    const QString folder = test::fresh_folder_for_current_test();
    const QString nki = folder + "/Warm.nki";
    test::write_file(nki, fx::container(chinese()).bytes);
    MetadataReading r = read_file_metadata(nki);
    EXPECT_EQ(r.status, ReadStatus::read);
    EXPECT_EQ(r.instrument, expected_of(chinese()));

    // The suffix in any letter case decides the reader.
    const QString upper = folder + "/Product.NICNT";
    test::write_file(upper, fx::nicnt("P", "C"));
    r = read_file_metadata(upper);
    EXPECT_EQ(r.status, ReadStatus::read);
    EXPECT_EQ(r.product, (ProductHints{"P", "C"}));

    test::write_file(folder + "/one.nki", "x");
    EXPECT_EQ(read_file_metadata(folder + "/one.nki").status, ReadStatus::no_metadata);
    test::write_file(folder + "/zero.nki", {});
    EXPECT_EQ(read_file_metadata(folder + "/zero.nki").reason, NoMetadataReason::empty_file);

    ASSERT_TRUE(QDir().mkpath(folder + "/Folder.nki"));
    r = read_file_metadata(folder + "/Folder.nki");
    EXPECT_EQ(r.status, ReadStatus::unreadable);
    EXPECT_EQ(r.reason, NoMetadataReason::not_a_file);

    r = read_file_metadata(folder + "/missing.nki");
    EXPECT_EQ(r.status, ReadStatus::unreadable);
    EXPECT_EQ(r.reason, NoMetadataReason::cannot_open);

    EXPECT_EQ(read_file_metadata(folder + "/Warm.txt").reason,
              NoMetadataReason::not_an_instrument_file);

    const QString locked = folder + "/locked.nki";
    test::write_file(locked, fx::container(english()).bytes);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly)) return;  // this user reads without read permission
    r = read_file_metadata(locked);
    EXPECT_EQ(r.status, ReadStatus::unreadable);
    EXPECT_EQ(r.reason, NoMetadataReason::cannot_open);
}

// A FIFO under an instrument's or a library file's name (made by anyone, or swapped in after a
// scan's walk saw a file there) is refused on the opened handle, never waited on.
TEST(InstrumentMetadata, AFifoIsNoFileAndIsNotWaitedOn) {
    const QString folder = test::fresh_folder_for_current_test();
    for (const QString& name : {QStringLiteral("x.nki"), QStringLiteral("Product.nicnt")}) {
        const QString fifo = folder + "/" + name;
        if (!test::make_fifo(fifo)) GTEST_SKIP() << "no FIFOs in this file system";
        MetadataReading r;
        ASSERT_TRUE(test::finishes_within([&] { r = read_file_metadata(fifo); }, fifo))
            << name.toStdString();
        EXPECT_EQ(r.status, ReadStatus::unreadable);
        EXPECT_EQ(r.reason, NoMetadataReason::not_a_file);
    }
}

}  // namespace
}  // namespace tembrio
