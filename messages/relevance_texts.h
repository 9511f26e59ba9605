#pragma once

// The user texts of the ranked view ("按相关度排列"): the list mark of a row and the tooltip
// line that says why a hit stands where it does.

#include <QString>
#include <QStringList>
#include <vector>

#include "search/relevance.h"

namespace tembrio {

// The small mark of the list a hit comes from: "精准", "其他" or "相关".
inline QString result_list_mark(ResultList list) {
    switch (list) {
        case ResultList::precise:
            return QStringLiteral("精准");
        case ResultList::broad:
            return QStringLiteral("其他");
        case ResultList::related:
            return QStringLiteral("相关");
    }
    return {};
}

// The header of the ranked list in tembrio-cli's text: "按相关度排列（{n}）".
// A hit in the ranked view, in the window's tree and in tembrio-cli's list: "{name} · {library}".
inline QString ranked_item_text(const QString& name, const QString& library) {
    return name + QStringLiteral(" · ") + library;
}

inline QString ranked_header_text(qsizetype count) {
    return QStringLiteral("按相关度排列（%1）").arg(count);
}

// One reason in a user's words: "名称含 guzheng", "只有库名匹配", "名称含其他乐器：flute", ...
inline QString relevance_reason_text(const RelevanceReason& reason) {
    using K = RelevanceReason::Kind;
    switch (reason.kind) {
        case K::term_in_name:
            return QStringLiteral("名称含 ") + reason.detail;
        case K::other_instrument:
            return QStringLiteral("名称含其他乐器：") + reason.detail;
        case K::only_library:
            return QStringLiteral("只有库名匹配");
        case K::only_folder:
            return QStringLiteral("只有文件夹匹配");
        case K::only_library_folder:
            return QStringLiteral("只有库名和文件夹匹配");
        case K::term_in_library:
            return QStringLiteral("库名含 ") + reason.detail;
        case K::term_in_folder:
            return QStringLiteral("文件夹含 ") + reason.detail;
        case K::words_covered:
            return reason.count >= reason.of
                       ? QStringLiteral("查询的 %1 个词都命中").arg(reason.of)
                       : QStringLiteral("只命中查询的 %1/%2 个词").arg(reason.count).arg(reason.of);
        case K::negative_in_name:
            return QStringLiteral("名称含排除词 ") + reason.detail;
        case K::metadata:
            return QStringLiteral("音色信息含 ") + reason.detail;
        case K::modifier_in_name:
            // "名称含 soft（柔和）"; the word itself when the user typed the term
            return reason.word.isEmpty() || reason.word == reason.detail
                       ? QStringLiteral("名称含 ") + reason.detail
                       : QStringLiteral("名称含 %1（%2）").arg(reason.detail, reason.word);
        case K::short_notes:
            return QStringLiteral("名称含短音奏法：") + reason.detail;
        case K::long_notes:
            return QStringLiteral("名称含长音奏法：") + reason.detail;
        case K::section:
            return QStringLiteral("名称含声部：") + reason.detail;
        case K::from_broad:
            return QStringLiteral("来自其他结果");
        case K::from_related:
            return QStringLiteral("来自更多相关结果");
        case K::score:
            return QStringLiteral("得分 %1").arg(reason.count);
        case K::extra:
            return reason.detail;
    }
    return {};
}

// The tooltip line: "相关度：{relevance with two decimals}（{reason}，{reason}）", without the
// parentheses when there is no reason.
inline QString relevance_line(double relevance, const std::vector<RelevanceReason>& reasons) {
    QStringList texts;
    for (const RelevanceReason& reason : reasons) texts.append(relevance_reason_text(reason));
    QString line = QStringLiteral("相关度：") + QString::number(relevance, 'f', 2);
    if (!texts.isEmpty()) {
        line += QStringLiteral("（") + texts.join(QStringLiteral("，")) + QStringLiteral("）");
    }
    return line;
}

}  // namespace tembrio
