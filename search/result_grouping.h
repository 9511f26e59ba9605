#pragma once

#include "search/scoring.h"

#include <QString>

#include <memory>
#include <vector>

namespace tembrio {

// The hits of one library within one result list. `hits` point into the list given to
// group_results and stay valid as long as that list is unchanged.
struct LibraryGroup {
    QString library;
    std::vector<const ScoredResult*> hits;  // in ranked order
};

// Groups a ranked list by its exact `library` text (case matters). Libraries are ordered by
// their lower-cased text in code point order; libraries whose lower-cased texts are equal keep
// the order of their first appearance. Each group keeps its hits in ranked order.
std::vector<LibraryGroup> group_results(const std::vector<ScoredResult>& results);

// A search outcome with both lists grouped, as the result tree shows them; the groups point
// into the lists of `outcome`, which they keep alive.
struct GroupedOutcome {
    std::shared_ptr<const SearchOutcome> outcome;
    std::vector<LibraryGroup> precise;
    std::vector<LibraryGroup> broad;
};
GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome);

// The five tooltip lines of a hit, joined by "\n", without a final line feed; an empty list is
// written as "无", the others joined by ", ".
QString result_tooltip(const ScoredResult& result);

// Texts of a search that stops before its results, shared by the window and tembrio-cli.
inline const QString MSG_ENTER_QUERY = QStringLiteral("请输入搜索内容");
inline const QString MSG_NO_INDEX = QStringLiteral("没有可搜索的本地索引，请先扫描音色");
inline const QString ANALYSIS_FAILED_PREFIX = QStringLiteral("分析查询失败：");
inline const QString READ_INDEX_FAILED_PREFIX = QStringLiteral("读取索引失败：");

// "搜索完成：精准结果 {p} 个，其他结果 {b} 个。"
QString search_status_text(qsizetype precise_count, qsizetype broad_count);

// The two bucket headers: "精准结果（{n}）" and "其他结果（{n}）".
QString precise_header_text(qsizetype count);
QString broad_header_text(qsizetype count);

}  // namespace tembrio
