#include "messages/segmenter_failure_messages.h"

#include <QDir>

namespace tembrio {

QString segmenter_data_fault_text(SegmenterDataFault fault) {
    switch (fault) {
        case SegmenterDataFault::not_a_file:
            return QStringLiteral("不是文件");
        case SegmenterDataFault::too_short:
            return QStringLiteral("文件过短");
        case SegmenterDataFault::not_segmenter_data:
            return QStringLiteral("不是分词数据文件");
        case SegmenterDataFault::version_mismatch:
            return QStringLiteral("格式版本不符");
        case SegmenterDataFault::length_mismatch:
            return QStringLiteral("文件长度不符");
        case SegmenterDataFault::checksum_mismatch:
            return QStringLiteral("校验和不符");
        case SegmenterDataFault::bad_total:
            return QStringLiteral("词频总数无效");
        case SegmenterDataFault::bad_structure:
            return QStringLiteral("词典结构无效");
    }
    return {};
}

QString segmenter_data_damaged_text(const QString& path, SegmenterDataFault fault) {
    return QStringLiteral("分词数据文件已损坏：%1（%2）")
        .arg(QDir::toNativeSeparators(path), segmenter_data_fault_text(fault));
}

QString segmenter_data_missing_text(const QString& path) {
    return QStringLiteral("找不到分词数据文件：%1").arg(QDir::toNativeSeparators(path));
}

QString segmenter_data_unreadable_text(const QString& path, const QString& reason) {
    return QStringLiteral("无法读取分词数据文件：%1（%2）")
        .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace tembrio
