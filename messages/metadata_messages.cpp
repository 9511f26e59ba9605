#include "messages/metadata_messages.h"

#include "common/path_style.h"

namespace tembrio {

QString metadata_progress_message(qsizetype done, qsizetype total) {
    return QStringLiteral("正在读取音色信息：%1/%2").arg(done).arg(total);
}

QString metadata_skipped_note(qsizetype count) {
    if (count <= 0) return {};
    return QStringLiteral("。另有 %1 个文件无法读取音色信息").arg(count);
}

QString metadata_skipped_note(qsizetype count, const QStringList& files) {
    QString note = metadata_skipped_note(count);
    if (note.isEmpty() || files.isEmpty()) return note;
    QStringList named;
    for (const QString& file : files.mid(0, SKIPPED_FILES_NAMED)) named.append(native_path(file));
    note += QStringLiteral("：") + named.join(QStringLiteral("、"));
    if (count > named.size()) note += QStringLiteral(" 等");
    return note;
}

QString skipped_files_intro(qsizetype count) {
    return QStringLiteral("上次扫描时有 %1 个文件无法读取音色信息（已写入索引，但没有厂商、作者和标签），"
                          "下次扫描会再试：")
        .arg(count);
}

QString no_metadata_reason_text(NoMetadataReason reason) {
    switch (reason) {
        case NoMetadataReason::none: return {};
        case NoMetadataReason::not_an_instrument_file:
            return QStringLiteral("只读取 .nki 和 .nicnt 文件");
        case NoMetadataReason::not_a_file: return QStringLiteral("不是普通文件");
        case NoMetadataReason::cannot_open: return QStringLiteral("无法打开文件");
        case NoMetadataReason::cannot_read: return QStringLiteral("读取文件时出错");
        case NoMetadataReason::empty_file: return QStringLiteral("文件是空的");
        case NoMetadataReason::unknown_format: return QStringLiteral("不认识的文件格式");
        case NoMetadataReason::monolith:
            return QStringLiteral("这是合并的音色包（monolith），开头没有音色信息");
        case NoMetadataReason::no_sound_info: return QStringLiteral("文件里没有音色信息块");
        case NoMetadataReason::damaged_sound_info:
            return QStringLiteral("音色信息块的内容与格式不符");
        case NoMetadataReason::no_product_hints:
            return QStringLiteral("音色库文件里没有产品名称和公司");
        case NoMetadataReason::truncated: return QStringLiteral("文件不完整");
    }
    return {};
}

QString metadata_source_text(MetadataSource source) {
    switch (source) {
        case MetadataSource::none: return {};
        case MetadataSource::kontakt5_container: return QStringLiteral("Kontakt 5 及以后");
        case MetadataSource::kontakt2_xml: return QStringLiteral("Kontakt 2–4");
        case MetadataSource::product_hints: return QStringLiteral("音色库文件（.nicnt）");
    }
    return {};
}

}  // namespace tembrio
