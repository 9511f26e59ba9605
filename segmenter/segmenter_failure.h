#pragma once

#include <QString>

#include "common/failure.h"

// What the segmenter reports when its data file cannot be loaded, as kinds and values
// (common/failure.h); messages/segmenter_failure_messages.h makes the texts.
namespace tembrio {

// What is wrong with a data file that is there but cannot be used.
enum class SegmenterDataFault {
    not_a_file,          // "不是文件"
    too_short,           // "文件过短"
    not_segmenter_data,  // "不是分词数据文件"
    version_mismatch,    // "格式版本不符"
    length_mismatch,     // "文件长度不符"
    checksum_mismatch,   // "校验和不符"
    bad_total,           // "词频总数无效"
    bad_structure,       // "词典结构无效"
};

inline Failure segmenter_data_damaged_failure(const QString& path, SegmenterDataFault fault) {
    return {Failure::Code::segmenter_data_damaged, int(fault), 0, {path}, {}};
}
inline Failure segmenter_data_missing_failure(const QString& path) {
    return {Failure::Code::segmenter_data_missing, 0, 0, {path}, {}};
}
inline Failure segmenter_data_unreadable_failure(const QString& path, const QString& words) {
    return {Failure::Code::segmenter_data_unreadable, 0, 0, {path, words}, {}};
}

}  // namespace tembrio
