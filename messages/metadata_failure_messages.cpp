#include "messages/metadata_failure_messages.h"

namespace tembrio {

QString metadata_step_text(MetadataStep step) {
    switch (step) {
        case MetadataStep::read_instruments:
            return QStringLiteral("无法读取音色信息");
        case MetadataStep::read_products:
            return QStringLiteral("无法读取音色库信息");
        case MetadataStep::create_instruments_table:
            return QStringLiteral("无法创建表 instrument_metadata");
        case MetadataStep::create_products_table:
            return QStringLiteral("无法创建表 library_products");
        case MetadataStep::prepare_write_instruments:
            return QStringLiteral("无法准备写入音色信息");
        case MetadataStep::prepare_remove_instruments:
            return QStringLiteral("无法准备删除音色信息");
        case MetadataStep::prepare_write_products:
            return QStringLiteral("无法准备写入音色库信息");
        case MetadataStep::prepare_remove_products:
            return QStringLiteral("无法准备删除音色库信息");
        case MetadataStep::begin_write:
            return QStringLiteral("无法开始写入音色信息");
        case MetadataStep::commit:
            return QStringLiteral("无法提交音色信息");
        case MetadataStep::write_instruments:
            return QStringLiteral("无法写入音色信息");
        case MetadataStep::remove_instruments:
            return QStringLiteral("无法删除音色信息");
        case MetadataStep::write_products:
            return QStringLiteral("无法写入音色库信息");
        case MetadataStep::remove_products:
            return QStringLiteral("无法删除音色库信息");
    }
    return {};
}

}  // namespace tembrio
