#include "messages/messages.h"
#include "messages/related_texts.h"

#include <QDir>
#include <QStringList>

#include "common/text_rules.h"

namespace tembrio {

QString path_added_message(const QString& folder) {
    return QStringLiteral("已添加扫描路径：") + folder;
}

QString path_removed_message(const QString& folder) {
    return QStringLiteral("已删除扫描路径：") + folder;
}

QString scan_done_message(qsizetype count) {
    return QStringLiteral("扫描完成，共写入 %1 个 .nki 文件").arg(count);
}

QString scan_done_scan_status(qsizetype count) {
    return QStringLiteral("状态：扫描完成，共写入 %1 个音色").arg(count);
}

QString indexed_count_scan_status(qsizetype count) {
    return QStringLiteral("状态：索引中共有 %1 个音色").arg(count);
}

QString damaged_index_moved_note(const QString& moved) {
    if (moved.isEmpty()) return {};
    return QStringLiteral("。损坏的索引已移至：") + QDir::toNativeSeparators(moved);
}

QString scan_progress_scan_status(const ScanProgress& progress) {
    return QStringLiteral("状态：正在扫描，已查看 %1 个文件夹，找到 %2 个音色")
        .arg(progress.folders_walked)
        .arg(progress.files_found);
}

QString scan_progress_message(const ScanProgress& progress) {
    return QStringLiteral("正在扫描音色：已找到 %1 个 .nki 文件").arg(progress.files_found);
}

QString scan_writing_scan_status(qsizetype count) {
    return QStringLiteral("状态：正在写入索引，共 %1 个音色").arg(count);
}

QString unindexable_note(qsizetype count) {
    if (count == 0) return {};
    return QStringLiteral("。另有 %1 个 .nki 文件的路径无法保存，未写入索引").arg(count);
}

QString missing_folders_note(const QStringList& missing, PathStyle style) {
    if (missing.isEmpty()) return {};
    // Named as the scan folder list shows them: with the system's separators.
    QStringList shown;
    shown.reserve(missing.size());
    for (const QString& folder : missing) shown.append(native_path(folder, style));
    return QStringLiteral("。未找到扫描路径：%1，其中的音色保留上次的索引")
        .arg(shown.join(QStringLiteral("、")));
}

QString unreadable_folders_note(const QStringList& unreadable) {
    if (unreadable.isEmpty()) return {};
    QString named = unreadable.mid(0, UNREADABLE_FOLDERS_NAMED).join(QStringLiteral("、"));
    if (unreadable.size() > UNREADABLE_FOLDERS_NAMED) {
        named += QStringLiteral(" 等 %1 个文件夹").arg(unreadable.size());
    }
    return QStringLiteral("。无法读取的文件夹：%1，其中的音色保留上次的索引").arg(named);
}

namespace {

QString list_text(const QStringList& terms) {
    return terms.isEmpty() ? QStringLiteral("无") : terms.join(QStringLiteral(", "));
}

}  // namespace

QString result_tooltip(const ScoredResult& result) {
    return QStringLiteral("得分: ") + QString::number(result.score) +
           QStringLiteral("\n短语命中: ") + list_text(result.matched_phrases) +
           QStringLiteral("\n主类命中: ") + list_text(result.matched_category) +
           QStringLiteral("\n属性命中: ") + list_text(result.matched_support) +
           QStringLiteral("\n负向命中: ") + list_text(result.matched_negative) +
           (result.matched_metadata.isEmpty()
                ? QString()
                : QStringLiteral("\n元数据命中: ") + result.matched_metadata.join(QStringLiteral(", ")));
}

QString search_status_text(qsizetype precise_count, qsizetype broad_count) {
    return QStringLiteral("搜索完成：精准结果 ") + QString::number(precise_count) +
           QStringLiteral(" 个，其他结果 ") + QString::number(broad_count) +
           QStringLiteral(" 个。");
}

QString precise_header_text(qsizetype count) {
    return QStringLiteral("精准结果（") + QString::number(count) + QStringLiteral("）");
}

QString broad_header_text(qsizetype count) {
    return QStringLiteral("其他结果（") + QString::number(count) + QStringLiteral("）");
}

QString search_hint_text(const QStringList& hints) {
    if (hints.isEmpty()) return {};
    return QStringLiteral("可以试试：") + hints.join(QStringLiteral("、")) + QStringLiteral("。");
}

QString search_run_status(const SearchRun& run) {
    const qsizetype precise = run.outcome ? qsizetype(run.outcome->precise.size()) : 0;
    const qsizetype broad = run.outcome ? qsizetype(run.outcome->broad.size()) : 0;
    const qsizetype related = run.related ? qsizetype(run.related->size()) : 0;
    return search_status_sentence(precise, broad, related, run.hints, run.status_suffix);
}

QString search_status_sentence(qsizetype precise_count, qsizetype broad_count,
                               qsizetype related_count, const QStringList& hints,
                               const QString& note) {
    return search_status_text(precise_count, broad_count) + related_status_text(related_count) +
           search_hint_text(hints) + note;
}

LoadTexts load_texts(const LoadReport& report) {
    switch (report.outcome) {
        case LoadOutcome::instrument_missing:
            return {INSTRUMENT_MISSING_STATUS, LOAD_FAILED_TITLE, INSTRUMENT_MISSING_TEXT};
        case LoadOutcome::no_executable:
            return {NO_KONTAKT_STATUS, LOAD_FAILED_TITLE, NO_KONTAKT_TEXT};
        case LoadOutcome::start_failed:
            return {START_FAILED_STATUS, LOAD_FAILED_TITLE,
                    trim_text(report.start_error).isEmpty() ? START_FAILED_FALLBACK_TEXT
                                                            : report.start_error};
        case LoadOutcome::sent:
            break;
    }
    return {QStringLiteral("已发送到 Kontakt：") + report.source_text, {}, {}};
}

}  // namespace tembrio
