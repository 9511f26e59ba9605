// tembrio-cli similar and info's descriptors, over a library whose previews a scan analysed.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "listening/sound_features.h"
#include "settings/settings.h"
#include "tests/listening/ogg_writer.h"
#include "tests/listening/signals.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using Json = nlohmann::json;

// Runs the command line in process against a temporary library whose previews are synthesised
// signals, so the expected order and descriptors follow from known sounds. Each test first writes
// its instruments, then registers the tree with add-path and runs scan, and only then asks similar
// or info, which answer from what the scan analysed. Text output, JSON and exit statuses are all
// checked, with paths compared in the platform's own separators.
class CliSimilar : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so without APPDATA neither the removal below nor
        // the test body runs. Clearing APP_DIR keeps the folders and results of an earlier test
        // out of this one.
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ASSERT_TRUE(QDir(APP_DIR).removeRecursively());
        ASSERT_TRUE(tree_.isValid());
    }
    // Writes an empty .nki and, unless `preview` is empty, its sound beside it as
    // .previews/<name>.nki.ogg. An empty vector thus makes an instrument that a scan finds but
    // cannot analyse. The returned path has native separators, because the tests compare it with
    // printed paths.
    QString instrument(const QString& name, const std::vector<float>& preview) {
        const QString folder = tree_.filePath("Lib/Instruments");
        test::write_file(folder + "/" + name + ".nki", QByteArray());
        if (!preview.empty()) {
            test::write_file(folder + "/.previews/" + name + ".nki.ogg",
                             test::encode_ogg_vorbis(preview, 1, 44100));
        }
        return QDir::toNativeSeparators(folder + "/" + name + ".nki");
    }
    test::TextRun cli(const QStringList& words) {
        return test::as_text(test::run_cli_in_process(words));
    }
    QTemporaryDir tree_;
};

TEST_F(CliSimilar, ListsTheNearestFirstNeverItselfAndSaysWhenThereIsNoPreview) {
    // The two plucks lie close in pitch (220 and 247) and share their kind of sound, so Guitar
    // must come first for Harp; the noise burst has no pitch and must come last.
    const QString harp = instrument("Harp", test::pluck(220, 2, 44100));
    const QString guitar = instrument("Guitar", test::pluck(247, 2, 44100));
    const QString organ = instrument("Organ", test::sine(440, 2, 44100));
    const QString flute = instrument("Flute", test::sine(880, 2, 44100));
    const QString noise = instrument("Noise", test::noise_burst(2, 44100));
    const QString silent = instrument("No Preview", {});
    ASSERT_EQ(cli({"add-path", tree_.path()}).status, 0);
    const test::TextRun scan = cli({"scan"});
    ASSERT_EQ(scan.status, 0) << scan.err.toStdString();

    test::TextRun run = cli({"similar", "--json", harp});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const Json json = Json::parse(run.out.toStdString());
    EXPECT_EQ(json["of"], harp.toStdString());
    ASSERT_EQ(json["similar"].size(), 4u);  // every analysed one but itself
    EXPECT_EQ(json["similar"][0]["path"], guitar.toStdString());
    EXPECT_EQ(json["similar"][0]["name"], "Guitar");
    EXPECT_EQ(json["similar"][0]["library"], "Lib");
    EXPECT_EQ(json["similar"].back()["path"], noise.toStdString());
    // Starts at 1 because each step looks back at i - 1; entry 0 was already matched to Guitar, so
    // Harp is ruled out there too. Equal distances are allowed.
    for (std::size_t i = 1; i < json["similar"].size(); ++i) {
        EXPECT_LE(json["similar"][i - 1]["distance"].get<double>(),
                  json["similar"][i]["distance"].get<double>());
        EXPECT_NE(json["similar"][i]["path"], harp.toStdString());
    }

    run = cli({"similar", "--limit", "1", organ});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QString::fromUtf8("与「Organ」相似（1）\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(flute)) << run.out.toStdString();
    // One line a hit: distance, name, library and path, each after a tab.
    const QStringList fields = run.out.split('\n').value(1).split('\t');
    ASSERT_EQ(fields.size(), 4) << run.out.toStdString();
    EXPECT_EQ(fields.mid(1), (QStringList{"Flute", "Lib", flute}));

    // A known instrument without a preview is a failure (1) with the reason on the error stream
    // only; a missing argument is a usage error (2).
    run = cli({"similar", silent});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("没有已分析的试听文件")))
        << run.err.toStdString();
    EXPECT_EQ(cli({"similar"}).status, 2);
}

TEST_F(CliSimilar, InfoPrintsWhatThePreviewSoundsLike) {
    const QString harp = instrument("Harp", test::pluck(110, 2, 44100));
    const QString organ = instrument("Organ", test::sine(880, 2, 44100));
    ASSERT_EQ(cli({"add-path", tree_.path()}).status, 0);
    ASSERT_EQ(cli({"scan"}).status, 0);

    const test::TextRun text = cli({"info", harp});
    EXPECT_TRUE(text.out.contains(QString::fromUtf8("起音：短促、打击"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QString::fromUtf8("音区：低音"))) << text.out.toStdString();

    const Json json = Json::parse(cli({"info", "--json", organ}).out.toStdString());
    // Stops the test if there is no object, since indexing a const JSON value of another type
    // throws.
    ASSERT_TRUE(json["sound"].is_object());
    EXPECT_EQ(json["sound"]["percussive"], false);
    EXPECT_EQ(json["sound"]["low"], false);
    // The organ is a pure 880 sine, so its lowest peak must fall between 860 and 900.
    EXPECT_NEAR(json["sound"]["low_peak_hz"].get<double>(), 880.0, 20.0);
    EXPECT_EQ(json["sound"]["vector"].size(), std::size_t(FEATURE_COUNT));
}

}  // namespace
}  // namespace tembrio
