#pragma once

#include <QString>

// The user's texts of the segmenter's failures to load its data file. The segmenter names the
// failure and its values; the texts are made here.
namespace tembrio {

// What is wrong with a data file that is there but cannot be used.
enum class SegmenterDataFault {
    not_a_file,         // "不是文件"
    too_short,          // "文件过短"
    not_segmenter_data, // "不是分词数据文件"
    version_mismatch,   // "格式版本不符"
    length_mismatch,    // "文件长度不符"
    checksum_mismatch,  // "校验和不符"
    bad_total,          // "词频总数无效"
    bad_structure,      // "词典结构无效"
};
QString segmenter_data_fault_text(SegmenterDataFault fault);

// "分词数据文件已损坏：{path}（{fault}）", the path in the system's form.
QString segmenter_data_damaged_text(const QString& path, SegmenterDataFault fault);
// "找不到分词数据文件：{path}".
QString segmenter_data_missing_text(const QString& path);
// "无法读取分词数据文件：{path}（{reason}）", `reason` in the system's words.
QString segmenter_data_unreadable_text(const QString& path, const QString& reason);

}  // namespace tembrio
