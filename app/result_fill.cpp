/*
 * Builds the rows of the result tree in slices on the GUI thread and has a worker free the rows
 * and lists that are replaced. start() and start_ranking() set up a Pending and make the first
 * slice directly; after that a zero-interval timer drives next_slice() through making, attaching
 * and opening until done() is emitted. The rows are ResultItems, which work out their texts on
 * demand from a ResultItemSource shared by their list. Replaced lists and unattached items gather
 * in released_ and trash_, which free_discarded() hands over as one batch.
 */
#include "app/result_fill.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "app/favorite_marks.h"
#include "app/memory_release.h"
#include "app/result_tree_widget.h"
#include "messages/messages.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "messages/personal_texts.h"
#include "messages/window_texts.h"
#include "search/result_grouping.h"

namespace tembrio {

namespace {

// Gives each role that ResultItem computes its own bit in own_roles_. Zero means the role is not
// computed and is left to QTreeWidgetItem.
constexpr unsigned char role_bit(int role) {
    switch (role) {
        case Qt::DisplayRole:
            return 1;
        case Qt::EditRole:
            return 2;
        case Qt::ToolTipRole:
            return 4;
        case Qt::UserRole:
            return 8;
        case RESULT_NAME_ROLE:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

QString ranked_item_text(const ScoredResult& hit) {
    return ranked_item_text(hit.name, hit.library);
}

// The ranking is tested first because `index` then counts rows of ranking->hits. For the third
// list, the address of the element inside the list is passed on, not that of a copy.
const QStringList* ResultItemSource::extended_terms(std::uint32_t index) const {
    if (ranking != nullptr) return ranking->extended_terms(ranking->hits[index]);
    if (related != nullptr) return &related->extended_terms_of(&hits[index]);
    return nullptr;
}

QString ResultItemSource::name(const ScoredResult& hit) const {
    return texts ? texts->name(hit) : hit.name;
}

QString ResultItemSource::path(const ScoredResult& hit) const {
    return texts ? texts->path(hit) : hit.path;
}

ResultItem::ResultItem(std::shared_ptr<const ResultItemSource> source, std::uint32_t index,
                       bool missing)
    : source_(std::move(source)), index_(index), missing_(missing) {}

QVariant ResultItem::data(int column, int role) const {
    // This test precedes the one for stored values, so the grey of a missing file wins over a
    // foreground set through setData(). The brush is fetched on every call and therefore follows a
    // changed palette.
    if (column == 0 && role == Qt::ForegroundRole && missing_) {
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    }
    const unsigned char bit = role_bit(role);
    // Other columns, roles without a bit and roles set explicitly are answered from the values
    // stored in the base class.
    if (column != 0 || bit == 0 || (own_roles_ & bit) != 0) {
        return QTreeWidgetItem::data(column, role);
    }
    const ResultItemSource& source = *source_;
    const ScoredResult& hit = source.hit(index_);
    const RankedHit* ranked = source.ranking != nullptr ? &source.ranking->hits[index_] : nullptr;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QString name = source.name(hit);
            QString text =
                source.view == ResultView::ranked ? ranked_item_text(name, hit.library) : name;
            // The prefixes are prepended from the inside out. A ranked favourite whose file is
            // gone reads: favourite mark, space, list mark in brackets, name with library, missing
            // mark.
            if (ranked != nullptr) {
                text.prepend(QLatin1Char('[') + result_list_mark(ranked->list) +
                             QStringLiteral("] "));
            }
            if (missing_) text += MISSING_FILE_MARK;
            // Membership is looked up on each call and not stored in the item, so a changed set of
            // marks shows the next time the view asks for the text.
            if (source.marks != nullptr && source.marks->contains(source.path(hit))) {
                text.prepend(FAVORITE_MARK + u' ');
            }
            return text;
        }
        case Qt::ToolTipRole: {
            QString tooltip = result_tooltip(hit);
            if (const QStringList* terms = source.extended_terms(index_)) {
                tooltip += QLatin1Char('\n') + related_terms_line(*terms);
            }
            if (ranked != nullptr) {
                const RelevanceQuery& query = *source.ranking->query;
                std::vector<RelevanceReason> reasons;
                if (source.texts && source.texts->keeps(hit)) {
                    // The reasons read the hit's name and path: a whole copy is made for them.
                    const ScoredResult whole = source.texts->whole(hit);
                    // The candidate points at the local copy, so the reasons have to be worked out
                    // before this block ends. The list and best score still come from the ranked
                    // row.
                    const RelevanceCandidate candidate{&whole, ranked->list};
                    reasons =
                        query.reasons(candidate, query.features(candidate, ranked->best_score));
                } else {
                    reasons = ranked->reasons(query);
                }
                tooltip += QLatin1Char('\n') + relevance_line(ranked->relevance, reasons);
            }
            return tooltip;
        }
        case RESULT_NAME_ROLE:
            return source.name(hit);
        // Only Qt::UserRole gets here: the other four roles with a bit are handled above.
        default:
            return source.path(hit);
    }
}

// The bit is set before the base class stores the value, because storing notifies the view, which
// may call data() at once and must get the new value. Bits are not cleared again, so an overridden
// role stays with the stored value. Setting a tooltip, for example, adds 4 and leaves the text
// computed.
void ResultItem::setData(int column, int role, const QVariant& value) {
    if (column == 0) {
        // Display and edit text are one value in QTreeWidgetItem.
        own_roles_ |= role == Qt::DisplayRole || role == Qt::EditRole ? 3 : role_bit(role);
    }
    QTreeWidgetItem::setData(column, role, value);
}

// The state of one fill, which exists exactly while the fill runs. The buckets point into
// `grouped`, so it must not be moved or replaced once they are set.
struct ResultFill::Pending {
    // A fill allocates on the GUI thread all along: no walk of the heap meanwhile.
    AllocatorBusy busy;
    GroupedOutcome grouped;
    ResultView view = ResultView::grouped;
    struct Bucket {
        QTreeWidgetItem* item = nullptr;
        const std::vector<LibraryGroup>* groups = nullptr;
        const std::vector<ScoredResult>* hits = nullptr;  // in ranked order
        // What the bucket's items share (and keep alive through it): the outcome, the third
        // list or the ranked view's one list, whose hits they name by index.
        std::shared_ptr<const ResultItemSource> source;
        const RelevanceRanking* ranking = nullptr;  // the ranked view's one list
        std::size_t next_group = 0;
        std::size_t next_hit = 0;                 // within the group being made, or the bucket
        QTreeWidgetItem* open_library = nullptr;  // being made, not yet attached
        // Made off the tree, attached in stage 2: library items, or hits in the ranked view.
        QList<QTreeWidgetItem*> built;
        // Items of `built` before this index belong to the tree, and those from it on still belong
        // to the fill. drop_pending() relies on this split.
        qsizetype next_to_attach = 0;
        qsizetype next_to_open = 0;  // attached closed, opened in stage 3
    };
    Bucket buckets[3];
    int bucket_count = 2;  // 3 with the third list
    int current = 0;
    bool live = true;       // stage 1: libraries go straight into the tree
    bool built = false;     // every library is made
    bool attached = false;  // stage 2 done
};

ResultFill::ResultFill(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), free_timer_(new QTimer(this)) {
    // An interval of 0 fires when control is back in the event loop, which gives input and
    // painting a turn between slices. The timer is single-shot because next_slice() starts it
    // again while work remains.
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &ResultFill::next_slice);
    // What one change of the tree discards (its items, the lists they showed) goes together.
    free_timer_->setSingleShot(true);
    free_timer_->setInterval(0);
    connect(free_timer_, &QTimer::timeout, this, &ResultFill::free_discarded);
}

// The window is going: what is left is deleted here and now.
ResultFill::~ResultFill() {
    timer_->stop();
    free_timer_->stop();
    // This has to precede qDeleteAll(), since it moves the unattached items into trash_.
    drop_pending();
    qDeleteAll(trash_);
}

bool ResultFill::running() const { return pending_ != nullptr; }

void ResultFill::drop_pending() {
    if (!pending_) return;
    for (int i = 0; i < pending_->bucket_count; ++i) {
        Pending::Bucket& b = pending_->buckets[i];
        if (b.open_library != nullptr) trash_.append(b.open_library);
        // With 10 libraries built and 4 attached, the last 6 go to the trash. The attached ones
        // are owned by the tree and must not be deleted a second time.
        trash_.append(b.built.mid(b.next_to_attach));
    }
    pending_.reset();
}

void ResultFill::cancel() {
    timer_->stop();
    drop_pending();
    if (!trash_.isEmpty()) free_timer_->start();
}

void ResultFill::discard(QList<QTreeWidgetItem*> items) {
    trash_.append(std::move(items));
    if (!trash_.isEmpty()) free_timer_->start();
}

void ResultFill::release_shown() {
    cancel();
    // A plain reset could drop the last reference here and free a long list on the GUI thread.
    // Moved into released_, the reference is dropped by the worker.
    if (shown_) released_.push_back(std::move(shown_));
    if (shown_related_) released_.push_back(std::move(shown_related_));
    if (shown_ranking_) released_.push_back(std::move(shown_ranking_));
    shown_.reset();
    shown_related_.reset();
    shown_ranking_.reset();
    if (!released_.empty()) free_timer_->start();
}

void ResultFill::free_discarded() {
    free_timer_->stop();
    if (trash_.isEmpty() && released_.empty()) return;
    // Items out of the tree belong to no view and are touched by nothing else: a worker deletes
    // them, lets go of the lists they showed (freeing hundreds of thousands of items and texts
    // takes far longer than a slice) and hands the freed memory back, so that an old list is
    // gone as soon as a newer one replaces it.
    (void)QtConcurrent::run(
        [items = std::exchange(trash_, {}), lists = std::exchange(released_, {})]() mutable {
            qsizetype deleted = 0;
            for (QTreeWidgetItem* item : std::as_const(items)) {
                // Counts an item and its direct children, so a library with 500 hits adds 501.
                deleted += 1 + item->childCount();
                delete item;
            }
            // The lists go after the items whose sources refer to them, and both go before the
            // heap is handed back, so that their memory is already free by then.
            items.clear();
            lists.clear();
            // Only a long list leaves enough free memory to be worth the walk over the heap.
            if (deleted >= RELEASE_AFTER_ITEMS) release_free_memory_when_quiet();
        });
}

void ResultFill::keep_shown(const GroupedOutcome& grouped) {
    // The pointers are compared because a fill may show the same outcome again. That list then
    // stays held and is not queued for release.
    if (shown_ && shown_ != grouped.outcome) released_.push_back(std::move(shown_));
    if (shown_related_ && shown_related_ != grouped.related) {
        released_.push_back(std::move(shown_related_));
    }
    if (shown_ranking_ && shown_ranking_ != grouped.ranking) {
        released_.push_back(std::move(shown_ranking_));
    }
    shown_ = grouped.outcome;
    shown_related_ = grouped.related;
    shown_ranking_ = grouped.ranking;
}

std::shared_ptr<ResultItemSource> ResultFill::make_source(std::shared_ptr<const void> owner,
                                                          const std::vector<ScoredResult>& hits,
                                                          ResultView view) const {
    auto source = std::make_shared<ResultItemSource>();
    source->owner = std::move(owner);
    // Only the address of the first element is kept, so `hits` has to lie within what `owner`
    // keeps alive and must not be resized while items use it.
    source->hits = hits.data();
    source->marks = marks_;
    source->view = view;
    // The texts come from the running fill, so pending_->grouped must be set before a source is
    // made.
    if (pending_) source->texts = pending_->grouped.texts;
    return source;
}

void ResultFill::start(GroupedOutcome grouped, QTreeWidgetItem* precise_item,
                       QTreeWidgetItem* broad_item, ResultView view,
                       QTreeWidgetItem* related_item) {
    cancel();
    // Has to run before `grouped` is moved from, as it reads the shared pointers in it.
    keep_shown(grouped);
    pending_ = std::make_unique<Pending>();
    pending_->grouped = std::move(grouped);
    pending_->view = view;
    pending_->buckets[0].item = precise_item;
    // The addresses are taken from pending_->grouped after the move, so they stay valid for the
    // whole fill. grouped.outcome must not be null.
    pending_->buckets[0].groups = &pending_->grouped.precise;
    pending_->buckets[0].hits = &pending_->grouped.outcome->precise;
    pending_->buckets[1].item = broad_item;
    pending_->buckets[1].groups = &pending_->grouped.broad;
    pending_->buckets[1].hits = &pending_->grouped.outcome->broad;
    pending_->buckets[0].source =
        make_source(pending_->grouped.outcome, pending_->grouped.outcome->precise, view);
    pending_->buckets[1].source =
        make_source(pending_->grouped.outcome, pending_->grouped.outcome->broad, view);
    // The third bucket needs both an item and a list. Otherwise bucket_count stays at 2 and the
    // loops never reach it.
    if (related_item != nullptr && pending_->grouped.related) {
        const RelatedList* related = pending_->grouped.related.get();
        Pending::Bucket& b = pending_->buckets[2];
        b.item = related_item;
        b.groups = &related->groups;
        b.hits = &related->hits;
        auto source = make_source(pending_->grouped.related, related->hits, view);
        source->related = related;
        b.source = std::move(source);
        pending_->bucket_count = 3;
    }
    if (!released_.empty()) free_timer_->start();
    if (build_some(-1, FIRST_SLICE_HITS)) {
        // Everything fitted in the first slice: nothing was built off the tree.
        pending_.reset();
        // The signal can come before start() returns, so a receiver has to be connected
        // beforehand. pending_ is already reset, which means running() is false in the slot and a
        // new fill can be started from there.
        Q_EMIT done();
        return;
    }
    // From here on finished libraries go to `built`. This includes one that the first slice left
    // half made in open_library.
    pending_->live = false;
    timer_->start();
}

void ResultFill::start_ranking(GroupedOutcome grouped, QTreeWidgetItem* header) {
    cancel();
    keep_shown(grouped);
    pending_ = std::make_unique<Pending>();
    pending_->grouped = std::move(grouped);
    pending_->view = ResultView::ranked;
    Pending::Bucket& b = pending_->buckets[0];
    b.item = header;
    b.ranking = pending_->grouped.ranking.get();
    // No hit vector is needed, because ResultItemSource::hit() goes through `ranking` whenever it
    // is set.
    auto source = make_source(pending_->grouped.ranking, {}, ResultView::ranked);
    source->ranking = b.ranking;
    b.source = std::move(source);
    pending_->bucket_count = 1;
    if (!released_.empty()) free_timer_->start();
    if (build_some(-1, FIRST_SLICE_HITS)) {
        pending_.reset();
        Q_EMIT done();
        return;
    }
    pending_->live = false;
    timer_->start();
}

// One slice of the fill.
void ResultFill::next_slice() {
    if (!pending_) return;
    Pending& p = *pending_;
    const int budget_ms = SLICE_MS;
    bool finished = false;
    // Each slice works on one stage only. A stage that ends early leaves the rest of its time
    // unused, and the next stage starts on the next timer pass.
    if (!p.built) {
        p.built = build_some(budget_ms, -1);
    } else if (!p.attached) {
        p.attached = attach_some(budget_ms);
    } else {
        finished = open_some(budget_ms);
    }
    if (finished) {
        pending_.reset();
        Q_EMIT done();
    } else {
        timer_->start();
    }
}

namespace {

// An item for the hit at `index` of bucket `b`'s source.
template <typename Bucket>
ResultItem* make_item(const Bucket& b, std::size_t index) {
    // The index is stored in 32 bits, which limits the length of a list.
    return new ResultItem(b.source, std::uint32_t(index));
}

}  // namespace

// Can stop after any hit and go on later: `current`, next_group, next_hit and open_library hold
// the position between calls.
bool ResultFill::build_some(int budget_ms, qsizetype hit_limit) {
    if (pending_->view == ResultView::ranked) return build_ranked_some(budget_ms, hit_limit);
    QElapsedTimer clock;
    clock.start();
    qsizetype made = 0;
    Pending& p = *pending_;
    const auto out_of_budget = [&] {
        if (hit_limit >= 0 && made >= hit_limit) return true;
        // The clock is read only when `made` is a multiple of 256, which keeps its cost small
        // against making an item. A slice may therefore overrun its budget by up to 255 hits.
        return budget_ms >= 0 && (made & 255) == 0 && clock.elapsed() >= budget_ms;
    };
    const int last = p.bucket_count - 1;
    for (; p.current <= last; ++p.current) {
        Pending::Bucket& b = p.buckets[p.current];
        const std::vector<LibraryGroup>& groups = *b.groups;
        while (b.next_group < groups.size()) {
            const LibraryGroup& group = groups[b.next_group];
            // A null open_library means that a new group begins. Otherwise an earlier slice
            // stopped inside this group, and next_hit must keep its value.
            if (b.open_library == nullptr) {
                b.open_library = make_header_item(group.library);
                b.next_hit = 0;
            }
            QList<QTreeWidgetItem*> items;
            while (b.next_hit < group.hits.size()) {
                // The group holds pointers into the bucket's hit vector, so subtracting its start
                // gives the index the source expects: a pointer to the third element gives 2.
                items.append(make_item(b, std::size_t(group.hits[b.next_hit] - b.hits->data())));
                ++b.next_hit;
                ++made;
                if (out_of_budget()) break;
            }
            b.open_library->addChildren(items);
            // A library of 5000 hits stops at 2000 in the first slice and waits in open_library.
            // Later slices go on from hit 2000 and put it into `built` when it is complete.
            if (b.next_hit < group.hits.size()) return false;
            QTreeWidgetItem* library = std::exchange(b.open_library, nullptr);
            ++b.next_group;
            if (p.live) {
                b.item->addChild(library);
                // An item can be expanded only once it belongs to a tree, hence after addChild().
                library->setExpanded(true);
            } else {
                b.built.append(library);
            }
            if (out_of_budget()) {
                // Once the budget is spent, buckets further on are not examined. If exactly 2000
                // hits fill the first bucket and the second is empty, this returns false, and the
                // next slice finds nothing left and returns true.
                return p.current == last && b.next_group == groups.size();
            }
        }
    }
    return true;
}

bool ResultFill::build_ranked_some(int budget_ms, qsizetype hit_limit) {
    QElapsedTimer clock;
    clock.start();
    qsizetype made = 0;
    Pending& p = *pending_;
    const int last = p.bucket_count - 1;
    for (; p.current <= last; ++p.current) {
        Pending::Bucket& b = p.buckets[p.current];
        // start_ranking() supplies its one list through `ranking`, while start() with the ranked
        // view leaves that null and gives each bucket its own hits. In both cases next_hit is
        // directly the index into the list.
        const std::size_t size = b.ranking != nullptr ? b.ranking->hits.size() : b.hits->size();
        QList<QTreeWidgetItem*> items;
        bool out_of_budget = false;
        while (b.next_hit < size && !out_of_budget) {
            items.append(make_item(b, b.next_hit));
            ++b.next_hit;
            ++made;
            out_of_budget = (hit_limit >= 0 && made >= hit_limit) ||
                            (budget_ms >= 0 && (made & 255) == 0 && clock.elapsed() >= budget_ms);
        }
        if (p.live) {
            b.item->addChildren(items);
        } else {
            b.built.append(items);
        }
        if (b.next_hit < size) return false;
        if (out_of_budget) return p.current == last;
    }
    return true;
}

bool ResultFill::attach_some(int budget_ms) {
    QElapsedTimer clock;
    clock.start();
    // Libraries go in by runs of about this many hits: attaching costs a walk over every item.
    constexpr qsizetype RUN_HITS = 8192;
    if (pending_->view == ResultView::ranked) {
        // One run a slice: the view lays out every shown row once after it, which costs far
        // more than the run itself (about 30 ms for 300,000 rows against 4 ms for a run), so
        // runs are long and few.
        constexpr qsizetype RANKED_RUN_HITS = 32768;
        for (int i = 0; i < pending_->bucket_count; ++i) {
            Pending::Bucket& b = pending_->buckets[i];
            if (b.next_to_attach == b.built.size()) continue;
            const qsizetype count = std::min(RANKED_RUN_HITS, b.built.size() - b.next_to_attach);
            // 70,000 built hits go in as runs of 32768, 32768 and 4464, which takes three slices.
            b.item->addChildren(b.built.mid(b.next_to_attach, count));
            b.next_to_attach += count;
            return i == pending_->bucket_count - 1 && b.next_to_attach == b.built.size();
        }
        return true;
    }
    for (int i = 0; i < pending_->bucket_count; ++i) {
        Pending::Bucket& b = pending_->buckets[i];
        while (b.next_to_attach < b.built.size()) {
            const qsizetype first = b.next_to_attach;
            qsizetype hits = 0;
            while (b.next_to_attach < b.built.size() && hits < RUN_HITS) {
                // A run is measured in hits but consists of whole libraries. With 5000, 4000 and
                // 3000 hits, the first two make a run of 9000 and the third is left for the next
                // one.
                hits += b.built[b.next_to_attach++]->childCount();
            }
            b.item->addChildren(b.built.mid(first, b.next_to_attach - first));
            // The time is checked after a run has been attached, so every slice makes progress
            // even if a single run exceeds the budget.
            if (clock.elapsed() >= budget_ms) {
                return i == pending_->bucket_count - 1 && b.next_to_attach == b.built.size();
            }
        }
    }
    return true;
}

// Only libraries in `built` are handled here, since those of the first slice were expanded when
// they were added. The clock is read after every 16th library.
bool ResultFill::open_some(int budget_ms) {
    Pending& p = *pending_;
    if (p.view == ResultView::ranked) return true;  // hits have nothing to open
    QElapsedTimer clock;
    clock.start();
    int opened = 0;
    for (int i = 0; i < p.bucket_count; ++i) {
        Pending::Bucket& b = p.buckets[i];
        while (b.next_to_open < b.built.size()) {
            b.built[b.next_to_open++]->setExpanded(true);
            if ((++opened & 15) == 0 && clock.elapsed() >= budget_ms) {
                return i == p.bucket_count - 1 && b.next_to_open == b.built.size();
            }
        }
    }
    return true;
}

}  // namespace tembrio
