#pragma once

#include <QString>

#include "segmenter/segmenter_failure.h"

// The user's texts of the segmenter's failures to load its data file. The segmenter names the
// failure and its values; the texts are made here.
namespace tembrio {

QString segmenter_data_fault_text(SegmenterDataFault fault);

// "分词数据文件已损坏：{path}（{fault}）", the path in the system's form.
QString segmenter_data_damaged_text(const QString& path, SegmenterDataFault fault);
// "找不到分词数据文件：{path}".
QString segmenter_data_missing_text(const QString& path);
// "无法读取分词数据文件：{path}（{reason}）", `reason` in the system's words.
QString segmenter_data_unreadable_text(const QString& path, const QString& reason);

}  // namespace tembrio
