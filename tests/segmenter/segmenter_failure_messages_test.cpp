// The segmenter's failure texts: each fault of the data file gives its own reason, and loading
// a missing or damaged data file raises exactly the text made for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "messages/failure_texts.h"
#include "messages/segmenter_failure_messages.h"
#include "segmenter/segmenter.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

TEST(SegmenterFailureMessages, EachFaultHasItsReasonInsideTheDamagedText) {
    // Paths in the Windows form: the texts show paths in the system's form, which leaves them
    // as they are on every system.
    struct Case {
        SegmenterDataFault fault;
        QString reason;
    };
    const Case cases[] = {
        {SegmenterDataFault::not_a_file, "不是文件"},
        {SegmenterDataFault::too_short, "文件过短"},
        {SegmenterDataFault::not_segmenter_data, "不是分词数据文件"},
        {SegmenterDataFault::version_mismatch, "格式版本不符"},
        {SegmenterDataFault::length_mismatch, "文件长度不符"},
        {SegmenterDataFault::checksum_mismatch, "校验和不符"},
        {SegmenterDataFault::bad_total, "词频总数无效"},
        {SegmenterDataFault::bad_structure, "词典结构无效"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmenter_data_fault_text(c.fault), c.reason);
        EXPECT_EQ(segmenter_data_damaged_text("D:\\d\\%1.dat", c.fault),
                  "分词数据文件已损坏：D:\\d\\%1.dat（" + c.reason + "）");
    }
    EXPECT_EQ(segmenter_data_missing_text("D:\\d\\j.dat"), "找不到分词数据文件：D:\\d\\j.dat");
    EXPECT_EQ(segmenter_data_unreadable_text("D:\\d\\j.dat", "Permission denied"),
              "无法读取分词数据文件：D:\\d\\j.dat（Permission denied）");
}

TEST(SegmenterFailureMessages, LoadingABadDataFileRaisesTheTextOfItsFault) {
    const QByteArray good = test::read_file(
        QDir(QCoreApplication::applicationDirPath()).filePath(Segmenter::data_file_name()));
    ASSERT_GT(good.size(), 1000);
    const auto with_total = [&good](double total) {
        QByteArray b = good;
        std::memcpy(b.data() + 32, &total, sizeof total);  // Header::neg_log_total
        return b;
    };
    struct Case {
        const char* name;
        std::function<void(const QString& file)> prepare;
        std::optional<SegmenterDataFault> fault;  // none: the file is missing
    };
    const std::vector<Case> cases = {
        {"missing", [](const QString&) {}, std::nullopt},
        {"folder", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); },
         SegmenterDataFault::not_a_file},
        {"empty", [](const QString& f) { test::write_file(f, QByteArray()); },
         SegmenterDataFault::too_short},
        {"other file", [&](const QString& f) { test::write_file(f, QByteArray(good.size(), 'x')); },
         SegmenterDataFault::not_segmenter_data},
        {"next version",
         [&](const QString& f) {
             QByteArray b = good;
             b[8] = char(b[8] + 1);
             test::write_file(f, b);
         },
         SegmenterDataFault::version_mismatch},
        {"truncated", [&](const QString& f) { test::write_file(f, good.left(good.size() - 8)); },
         SegmenterDataFault::length_mismatch},
        {"flipped payload byte",
         [&](const QString& f) {
             QByteArray b = good;
             b[b.size() / 2] = char(b[b.size() / 2] ^ 0x01);
             test::write_file(f, b);
         },
         SegmenterDataFault::checksum_mismatch},
        {"positive total", [&](const QString& f) { test::write_file(f, with_total(1.0)); },
         SegmenterDataFault::bad_total},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = QDir(dir.path()).filePath(Segmenter::data_file_name());
        c.prepare(file);
        const QString expected = c.fault ? segmenter_data_damaged_text(file, *c.fault)
                                         : segmenter_data_missing_text(file);
        try {
            Segmenter::load(dir.path());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SegmenterError& e) {
            EXPECT_EQ(failure_text(e), expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace tembrio
