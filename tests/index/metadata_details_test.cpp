// The details of one hit: its stored metadata looked up by path, and the line the window shows
// for it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <ostream>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_phase.h"
#include "index/metadata_store.h"
#include "messages/metadata_details.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {
namespace {

namespace fx = fixtures;

class MetadataLookup : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::fresh_folder_for_current_test();
        db = root + "/sounds.db";
        ensure_database(db);
    }

    SoundEntry write_instrument(const QString& relative, const QByteArray& bytes) {
        const QString path = root + "/Libs/" + relative;
        test::write_file(path, bytes);
        return {QFileInfo(path).completeBaseName(), path, "Lib"};
    }

    QString root;
    QString db;
};

TEST_F(MetadataLookup, FindsTheRowOfOnePathAndNothingForOthers) {
    const SoundEntry erhu = write_instrument(
        "China/Erhu.nki",
        fx::container({"Erhu Solo", "Li Wei", "Acme Audio", "", {"Strings"}, {"Bowed"}, {}}).bytes);
    const SoundEntry guzheng = write_instrument(
        "China/Guzheng.nki",
        fx::container({"Guzheng", "", "Other Vendor", "", {}, {}, {}}).bytes);
    const SoundEntry empty = write_instrument("China/Empty.nki", QByteArray());
    const SoundEntry unknown = write_instrument("China/Unknown.nki", QByteArray(200, 'x'));
    run_metadata_phase(db, {erhu, guzheng, empty, unknown}, {root + "/Libs"});

    const std::optional<StoredMetadata> found = read_metadata_for_path(db, erhu.path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, erhu.path);
    EXPECT_EQ(found->name, QStringLiteral("Erhu Solo"));
    EXPECT_EQ(found->author, QStringLiteral("Li Wei"));
    EXPECT_EQ(found->vendor, QStringLiteral("Acme Audio"));
    EXPECT_EQ(found->bank_chain, QStringList{"Strings"});
    EXPECT_EQ(found->attributes, QStringList{"Bowed"});
    // The same row the full read gives.
    int matched = 0;
    for (const StoredMetadata& row : read_metadata_rows(db)) {
        if (row.path != erhu.path) continue;
        EXPECT_EQ(row, *found);
        ++matched;
    }
    EXPECT_EQ(matched, 1);
    const std::optional<StoredMetadata> other = read_metadata_for_path(db, guzheng.path);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->vendor, QStringLiteral("Other Vendor"));

    // Rows without any text, paths without a row, and a path in another letter case.
    EXPECT_FALSE(read_metadata_for_path(db, empty.path).has_value());
    EXPECT_FALSE(read_metadata_for_path(db, unknown.path).has_value());
    EXPECT_FALSE(read_metadata_for_path(db, root + "/Libs/China/Missing.nki").has_value());
    EXPECT_FALSE(read_metadata_for_path(db, erhu.path.toUpper()).has_value());
    EXPECT_FALSE(read_metadata_for_path(db, QString()).has_value());
}

TEST_F(MetadataLookup, AnIndexWithoutTheTablesHasNothing) {
    EXPECT_FALSE(read_metadata_for_path(db, root + "/Libs/A.nki").has_value());
}

TEST_F(MetadataLookup, AMissingIndexIsAnError) {
    EXPECT_THROW(read_metadata_for_path(root + "/none.db", root + "/Libs/A.nki"), DatabaseError);
}

TEST(MetadataDetailsText, NamesOnlyWhatIsPresent) {
    struct Case {
        StoredMetadata metadata;
        QString text;
    };
    const auto with = [](QString vendor, QString author, QStringList banks, QStringList attributes) {
        StoredMetadata m;
        m.path = QStringLiteral("/k/A.nki");
        m.name = QStringLiteral("Own Name");
        m.comment = QStringLiteral("not shown");
        m.product = QStringLiteral("Product");
        m.company = QStringLiteral("Company");
        m.vendor = std::move(vendor);
        m.author = std::move(author);
        m.bank_chain = std::move(banks);
        m.attributes = std::move(attributes);
        return m;
    };
    const std::vector<Case> cases = {
        {with("Acme", "Li Wei", {"Strings"}, {"Bowed", "Warm"}),
         QStringLiteral("厂商：Acme　作者：Li Wei　标签：Strings、Bowed、Warm")},
        {with("Acme", "", {}, {}), QStringLiteral("厂商：Acme")},
        {with("", "Li Wei", {}, {}), QStringLiteral("作者：Li Wei")},
        {with("", "", {"Pads"}, {}), QStringLiteral("标签：Pads")},
        {with("", "", {}, {"Dark"}), QStringLiteral("标签：Dark")},
        // A tag in both lists once; blank entries and blank texts count for nothing.
        {with("  ", "", {"Pads", " ", "Dark"}, {"Dark", ""}), QStringLiteral("标签：Pads、Dark")},
        {with("", "", {}, {}), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result_metadata_text(c.metadata), c.text) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace tembrio
