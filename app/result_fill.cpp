#include "app/result_fill.h"

#include "search/result_grouping.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace tembrio {

namespace {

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
        default:
            return 0;
    }
}

}  // namespace

ResultItem::ResultItem(std::shared_ptr<const ScoredResult> hit) : hit_(std::move(hit)) {}

QVariant ResultItem::data(int column, int role) const {
    const unsigned char bit = role_bit(role);
    if (column != 0 || bit == 0 || (own_roles_ & bit) != 0) {
        return QTreeWidgetItem::data(column, role);
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return hit_->name;
        case Qt::ToolTipRole:
            return result_tooltip(*hit_);
        default:
            return hit_->path;
    }
}

void ResultItem::setData(int column, int role, const QVariant& value) {
    if (column == 0) {
        // Display and edit text are one value in QTreeWidgetItem.
        own_roles_ |= role == Qt::DisplayRole || role == Qt::EditRole ? 3 : role_bit(role);
    }
    QTreeWidgetItem::setData(column, role, value);
}

struct ResultFill::Pending {
    std::shared_ptr<const SearchOutcome> outcome;
    struct Bucket {
        QTreeWidgetItem* item = nullptr;
        std::vector<LibraryGroup> groups;
        std::size_t next_group = 0;
        std::size_t next_hit = 0;  // within groups[next_group]
        QTreeWidgetItem* open_library = nullptr;  // being made, not yet attached
        QList<QTreeWidgetItem*> detached;         // made, attached at the end
        bool live = true;  // libraries still go straight into the tree (first slice)
    };
    Bucket buckets[2];
    int current = 0;

    ~Pending() {
        for (Bucket& b : buckets) {
            delete b.open_library;
            qDeleteAll(b.detached);
        }
    }
};

ResultFill::ResultFill(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &ResultFill::next_slice);
}

ResultFill::~ResultFill() = default;

bool ResultFill::running() const { return pending_ != nullptr; }

void ResultFill::cancel() {
    timer_->stop();
    pending_.reset();
}

void ResultFill::start(std::shared_ptr<const SearchOutcome> outcome,
                       QTreeWidgetItem* precise_item, QTreeWidgetItem* broad_item) {
    cancel();
    pending_ = std::make_unique<Pending>();
    pending_->outcome = std::move(outcome);
    pending_->buckets[0].item = precise_item;
    pending_->buckets[0].groups = group_results(pending_->outcome->precise);
    pending_->buckets[1].item = broad_item;
    pending_->buckets[1].groups = group_results(pending_->outcome->broad);
    if (fill_some(-1, FIRST_SLICE_HITS)) {
        finish();
        return;
    }
    // From here on, libraries are made off the tree: the view lays out once, at the end.
    for (Pending::Bucket& b : pending_->buckets) b.live = false;
    timer_->start();
}

void ResultFill::next_slice() {
    if (!pending_) return;
    if (fill_some(SLICE_MS, -1)) {
        finish();
    } else {
        timer_->start();
    }
}

bool ResultFill::fill_some(int budget_ms, qsizetype hit_limit) {
    QElapsedTimer clock;
    clock.start();
    qsizetype made = 0;
    Pending& p = *pending_;
    const auto out_of_budget = [&] {
        if (hit_limit >= 0 && made >= hit_limit) return true;
        return budget_ms >= 0 && (made & 255) == 0 && clock.elapsed() >= budget_ms;
    };
    for (; p.current < 2; ++p.current) {
        Pending::Bucket& b = p.buckets[p.current];
        while (b.next_group < b.groups.size()) {
            const LibraryGroup& group = b.groups[b.next_group];
            if (b.open_library == nullptr) {
                b.open_library = new QTreeWidgetItem(QStringList{group.library});
                b.next_hit = 0;
            }
            QList<QTreeWidgetItem*> items;
            while (b.next_hit < group.hits.size()) {
                // The item shares ownership of the outcome and points at its hit.
                items.append(new ResultItem(
                    std::shared_ptr<const ScoredResult>(p.outcome, group.hits[b.next_hit])));
                ++b.next_hit;
                ++made;
                if (out_of_budget()) break;
            }
            b.open_library->addChildren(items);
            if (b.next_hit < group.hits.size()) return false;
            QTreeWidgetItem* library = std::exchange(b.open_library, nullptr);
            ++b.next_group;
            if (b.live) {
                b.item->addChild(library);
                library->setExpanded(true);
            } else {
                b.detached.append(library);
            }
            if (out_of_budget()) return b.next_group == b.groups.size() && p.current == 1;
        }
    }
    return true;
}

void ResultFill::finish() {
    std::unique_ptr<Pending> p = std::move(pending_);
    for (Pending::Bucket& b : p->buckets) {
        if (b.detached.isEmpty()) continue;
        const QList<QTreeWidgetItem*> libraries = std::exchange(b.detached, {});
        b.item->addChildren(libraries);
        for (QTreeWidgetItem* library : libraries) library->setExpanded(true);
    }
    Q_EMIT done();
}

}  // namespace tembrio
