#include "search/result_grouping.h"

#include "common/text_rules.h"

#include <QHash>

#include <algorithm>

namespace tembrio {

std::vector<LibraryGroup> group_results(const std::vector<ScoredResult>& results) {
    std::vector<LibraryGroup> groups;
    QHash<QString, qsizetype> group_of_library;
    for (const ScoredResult& result : results) {
        auto found = group_of_library.constFind(result.library);
        if (found == group_of_library.constEnd()) {
            found = group_of_library.insert(result.library, qsizetype(groups.size()));
            groups.push_back({result.library, {}});
        }
        groups[std::size_t(*found)].hits.push_back(&result);
    }

    // Lower-case every library once, then a stable sort keeps first-appearance order for ties.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(groups.size());
    for (qsizetype i = 0; i < qsizetype(groups.size()); ++i) {
        keys.emplace_back(lower_text(groups[std::size_t(i)].library), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return compare_code_points(a.first, b.first) < 0;
    });

    std::vector<LibraryGroup> ordered;
    ordered.reserve(groups.size());
    for (const auto& key : keys) ordered.push_back(std::move(groups[std::size_t(key.second)]));
    return ordered;
}

GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome) {
    GroupedOutcome grouped;
    grouped.precise = group_results(outcome->precise);
    grouped.broad = group_results(outcome->broad);
    grouped.outcome = std::move(outcome);
    return grouped;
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
           QStringLiteral("\n负向命中: ") + list_text(result.matched_negative);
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

}  // namespace tembrio
