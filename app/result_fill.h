#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/outcome_texts.h"
#include "search/ranked_union.h"
#include "search/result_grouping.h"
#include "search/scoring.h"

class QTimer;
class QTreeWidget;

namespace tembrio {

class FavoriteMarks;

// The two views of the result tree: hits under their library items, or each bucket's hits in
// ranked order, each shown as "name · library".
enum class ResultView { grouped, ranked };

// The text of a hit in the ranked view, where no library item names its library.
QString ranked_item_text(const ScoredResult& hit);

// What the result items of one list share: where the list's hits are and how they are shown.
// Made once a list (a bucket of a fill, a personal or similar list); its items keep it alive,
// and it keeps alive what holds the hits (`owner`).
struct ResultItemSource {
    std::shared_ptr<const void> owner;
    // The items' hits by index: `hits[i]`, or in the ranked view's list the row `ranking->hits[i]`
    // (its text starts with the mark of its list, "[精准] ", and its tooltip ends with the line
    // "相关度：…", relevance_line).
    const ScoredResult* hits = nullptr;
    const RelevanceRanking* ranking = nullptr;
    const RelatedList* related = nullptr;  // the third list: its hits' extended terms
    const FavoriteMarks* marks = nullptr;
    ResultView view = ResultView::grouped;
    // Where the names and paths of hits that hold none are (null: every hit holds its own).
    std::shared_ptr<const OutcomeTexts> texts;

    const ScoredResult& hit(std::uint32_t index) const {
        return ranking != nullptr ? *ranking->hits[index].hit : hits[index];
    }
    QString name(const ScoredResult& hit) const;
    QString path(const ScoredResult& hit) const;
    // The extended terms of the hit at `index` (a hit of the third list), else null.
    const QStringList* extended_terms(std::uint32_t index) const;
};

// A result item that keeps only a reference to its hit: its list's source and its index
// there (the hit's name and path may be kept in the index, ResultItemSource::texts). Its text
// (the name, or ranked_item_text in the ranked view), its data under Qt::UserRole (the path)
// and RESULT_NAME_ROLE (the name), and its tooltip (result_tooltip, made when asked for) are
// read from the hit. A hit of the third list also names its extended terms in a last tooltip
// line (related_terms_line). Values set explicitly through setData take precedence.
// A favourite among the source's marks shows FAVORITE_MARK before its text; a hit whose file
// is gone (`missing`) ends its text with MISSING_FILE_MARK and is greyed.
class ResultItem : public QTreeWidgetItem {
public:
    ResultItem(std::shared_ptr<const ResultItemSource> source, std::uint32_t index,
               bool missing = false);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    const ScoredResult& hit() const { return source_->hit(index_); }

private:
    std::shared_ptr<const ResultItemSource> source_;
    std::uint32_t index_;
    unsigned char own_roles_ = 0;  // roles of column 0 that were set explicitly
    bool missing_;
};

// Fills the bucket items of the result tree (the two lists', and the third list's when there is
// one) from a grouped outcome in slices through the event loop, so that a long list never holds
// the GUI thread for long. The tree view lays out every shown row again whenever rows are
// inserted under an open item, so the work goes in three stages:
//   1. the first slice goes straight into the tree, open, and is shown at once;
//   2. the other libraries are made off the tree, then attached closed (the view then lays
//      out only their header rows);
//   3. they are opened one by one, which the view lays out incrementally.
// In the ranked view the hits hang under the open bucket items themselves, so stage 2 attaches
// them in runs, one run a slice, each followed by one layout of the shown rows, and stage 3
// has nothing to do.
// Lists that fit in the first slice are filled completely before start() returns.
// Items taken out of the tree are handed to discard(), which has a worker delete them.
class ResultFill : public QObject {
    Q_OBJECT

public:
    // Hits made in the first slice, before start() returns.
    static constexpr int FIRST_SLICE_HITS = 2000;
    // Time one later slice may take.
    static constexpr int SLICE_MS = 15;
    // Items of a list freed at once after which the freed memory is handed back to the system.
    static constexpr qsizetype RELEASE_AFTER_ITEMS = 20000;

    explicit ResultFill(QObject* parent = nullptr);
    ~ResultFill() override;

    // Starts filling `precise_item` and `broad_item` (already in the tree and open) from
    // `grouped`, and `related_item` (the same, when given) from its third list; stops a fill
    // still running. `done` is emitted when every item is in place.
    void start(GroupedOutcome grouped, QTreeWidgetItem* precise_item, QTreeWidgetItem* broad_item,
               ResultView view = ResultView::grouped, QTreeWidgetItem* related_item = nullptr);
    // Starts filling `header` (in the tree and open) with the ranked view's one list: every hit
    // of `grouped.ranking` (not null) in relevance order.
    void start_ranking(GroupedOutcome grouped, QTreeWidgetItem* header);
    // The favourites the items made from now on mark; they must outlive the items.
    void set_marks(const FavoriteMarks* marks) { marks_ = marks; }
    // Stops a running fill; items not yet attached are discarded. No `done` follows.
    void cancel();
    bool running() const;
    // Deletes items that are out of the tree (on a worker, soon after).
    void discard(QList<QTreeWidgetItem*> items);
    // The tree shows none of the fill's items any more: stops a running fill and lets go of the
    // lists shown, which are freed with the items discarded.
    void release_shown();

Q_SIGNALS:
    void done();

private:
    struct Pending;
    // The source of items showing `hits` (held by `owner`) in `view`, with the fill's marks.
    std::shared_ptr<ResultItemSource> make_source(std::shared_ptr<const void> owner,
                                                  const std::vector<ScoredResult>& hits,
                                                  ResultView view) const;
    // Holds what `grouped` shows, handing what was shown before to the worker that frees it.
    void keep_shown(const GroupedOutcome& grouped);
    // Stage 1 and 2: makes library items until `budget_ms` is used up (negative: no limit on
    // time, only on `hit_limit`). Returns true when every library is made.
    bool build_some(int budget_ms, qsizetype hit_limit);
    bool build_ranked_some(int budget_ms, qsizetype hit_limit);
    // Stage 2 and 3, each until `budget_ms` is used up; true when the stage is done.
    bool attach_some(int budget_ms);
    bool open_some(int budget_ms);
    void next_slice();
    // Moves the items of a running fill that are not in the tree to the trash and ends it.
    void drop_pending();
    // Hands the items out of the tree and the lists shown before to a worker that frees them.
    void free_discarded();

    std::unique_ptr<Pending> pending_;
    const FavoriteMarks* marks_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* free_timer_ = nullptr;   // frees what was discarded, once the event loop runs
    QList<QTreeWidgetItem*> trash_;  // out of the tree, to be freed
    std::shared_ptr<const SearchOutcome> shown_;         // the lists the items show
    std::shared_ptr<const RelatedList> shown_related_;   // and the third list
    std::shared_ptr<const RelevanceRanking> shown_ranking_;  // and the ranked view's list
    std::vector<std::shared_ptr<const void>> released_;  // shown before, freed later
};

}  // namespace tembrio
