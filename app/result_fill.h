#pragma once

#include "search/scoring.h"

#include <QObject>
#include <QTreeWidgetItem>
#include <QVariant>

#include <memory>
#include <vector>

class QTimer;
class QTreeWidget;

namespace tembrio {

// A result item that keeps only a reference to its hit: its text (the name), its data under
// Qt::UserRole (the path) and its tooltip (result_tooltip, made when asked for) are read from
// the hit, which the item keeps alive. Values set explicitly through setData take precedence.
class ResultItem : public QTreeWidgetItem {
public:
    explicit ResultItem(std::shared_ptr<const ScoredResult> hit);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    const ScoredResult& hit() const { return *hit_; }

private:
    std::shared_ptr<const ScoredResult> hit_;
    unsigned char own_roles_ = 0;  // roles of column 0 that were set explicitly
};

// Fills the two bucket items of the result tree from a search outcome in slices through the
// event loop, so that a long list never holds the GUI thread for long. The first slice is made
// at once and shown; the rest is built off the tree and attached in one step at the end.
// Lists that fit in the first slice are filled completely before start() returns.
class ResultFill : public QObject {
    Q_OBJECT

public:
    // Hits made in the first slice, before start() returns.
    static constexpr int FIRST_SLICE_HITS = 2000;
    // Time one later slice may take.
    static constexpr int SLICE_MS = 25;

    explicit ResultFill(QObject* parent = nullptr);
    ~ResultFill() override;

    // Starts filling `precise_item` and `broad_item` (already in the tree) from `outcome`;
    // stops a fill still running. `done` is emitted when every item is in place.
    void start(std::shared_ptr<const SearchOutcome> outcome, QTreeWidgetItem* precise_item,
               QTreeWidgetItem* broad_item);
    // Stops a running fill; items not yet attached are dropped. No `done` follows.
    void cancel();
    bool running() const;

Q_SIGNALS:
    void done();

private:
    struct Pending;
    // Makes library items until `budget_ms` is used up (negative: no limit on time, only on
    // `hit_limit`). Returns true when everything is made.
    bool fill_some(int budget_ms, qsizetype hit_limit);
    void next_slice();
    void finish();

    std::unique_ptr<Pending> pending_;
    QTimer* timer_ = nullptr;
};

}  // namespace tembrio
