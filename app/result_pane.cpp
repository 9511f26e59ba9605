#include "app/result_pane.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <utility>

#include "app/key_press_filter.h"
#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "common/path_style.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "index/instrument_files.h"
#include "index/metadata_store.h"
#include "kontakt/kontakt_launcher.h"
#include "messages/listening_messages.h"
#include "messages/messages.h"
#include "messages/metadata_details.h"
#include "messages/metadata_messages.h"
#include "messages/personal_messages.h"
#include "messages/personal_texts.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "messages/window_texts.h"
#include "search/result_grouping.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "usecases/load_flow.h"
#include "usecases/search_report.h"

namespace tembrio {

namespace {

// Made without a parent: the pane is a QObject and no widget, so Qt's parent ownership begins only
// when the button is placed inside one.
QPushButton* make_button(const QString& text, const char* name, bool checkable = false) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(checkable);
    return button;
}

}  // namespace

ResultPane::ResultPane(const PaneContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      details_(new ResultDetails(context, this)),
      actions_(new ResultActions(context, this)) {
    result_tree_widget_ = new ResultTreeWidget;
    result_tree_widget_->setObjectName(QStringLiteral("result_tree_widget"));
    result_tree_widget_->setHeaderHidden(true);
    result_tree_widget_->setColumnCount(1);
    result_tree_widget_->setContextMenuPolicy(Qt::CustomContextMenu);

    open_button_ = make_button(LOAD_INTO_KONTAKT_TEXT, "open_button");
    expand_all_button_ = make_button(EXPAND_ALL_TEXT, "expand_all_button");
    collapse_all_button_ = make_button(COLLAPSE_ALL_TEXT, "collapse_all_button");
    ranked_view_button_ = make_button(RANKED_VIEW_TEXT, "ranked_view_button", true);
    prehear_button_ = make_button(PREHEAR_TEXT, "prehear_button", true);
    if (!prehear_supported()) prehear_button_->hide();

    result_fill_ = new ResultFill(this);
    favorite_marks_ = std::make_unique<FavoriteMarks>();
    result_fill_->set_marks(favorite_marks_.get());
    refresh_favorite_marks();
    connect(result_fill_, &ResultFill::done, this, [this] {
        result_tree_filled();
        restore_current_result();
    });

    connect(open_button_, &QPushButton::clicked, this, [this] { open_kontakt(); });
    connect(expand_all_button_, &QPushButton::clicked, result_tree_widget_,
            &QTreeWidget::expandAll);
    connect(collapse_all_button_, &QPushButton::clicked, result_tree_widget_,
            &QTreeWidget::collapseAll);
    connect(ranked_view_button_, &QPushButton::toggled, this,
            [this](bool on) { set_ranked_view(on); });
    connect(prehear_button_, &QPushButton::toggled, this, [this](bool on) { set_prehear(on); });
    connect(result_tree_widget_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { double_load(item); });
    // The current item, moved by mouse or keys, is the one the detail boxes show and the one
    // prehear plays.
    connect(result_tree_widget_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                on_current_result_changed(current);
                update_result_info(current, 0);
            });
    connect(result_tree_widget_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_result_context_menu(position); });
    new KeyPressFilter(result_tree_widget_, [this](const QKeyEvent& key) {
        if (!is_plain(key) || (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)) {
            return false;
        }
        // Enter held down repeats: only the press itself loads, however long it is held.
        if (!key.isAutoRepeat()) activate_current_result();
        return true;
    });
}

// Pending result items go first, while the tree is still there.
ResultPane::~ResultPane() { delete result_fill_; }

// --- Showing results -------------------------------------------------------------------------

void ResultPane::show_results(const std::vector<ScoredResult>& precise,
                              const std::vector<ScoredResult>& broad) {
    // The lists are copied into a shared outcome because the tree's items keep it alive; the
    // caller's vectors may go as soon as this returns.
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->precise = precise;
    outcome->broad = broad;
    show_outcome(std::move(outcome));
}

void ResultPane::show_outcome(std::shared_ptr<const SearchOutcome> outcome) {
    show_grouped(group_outcome(std::move(outcome)));  // not a search: nothing to add
}

void ResultPane::show_first_screen(const SearchFirstScreen& screen) {
    stop_preview();
    current_to_restore_.clear();
    shown_personal_.reset();
    shown_similar_.reset();
    ++similar_request_;  // a similar list still being made is no longer wanted
    refresh_favorite_marks();
    first_screen_ = std::make_shared<const SearchFirstScreen>(screen);
    // The whole lists report when they are in place.
    report_when_filled_ = false;
    fill_result_tree();
}

void ResultPane::show_grouped(GroupedOutcome grouped, const QString& status) {
    stop_preview();
    filled_status_ = status;
    current_to_restore_.clear();  // new results: nothing to put back
    if (first_screen_) {
        // The hit made current in the first screen stays current in the whole lists.
        first_screen_.reset();
        current_to_restore_ = result_item_path(result_tree_widget_->currentItem());
    }
    shown_personal_.reset();
    shown_similar_.reset();
    ++similar_request_;  // a similar list still being made is no longer wanted
    refresh_favorite_marks();
    shown_outcome_ = grouped.outcome;
    shown_groups_ = std::move(grouped);
    // The status line and search_shown come when the last item is in place.
    report_when_filled_ = true;
    fill_result_tree();
}

void ResultPane::fill_result_tree() {
    result_fill_->cancel();
    // Painting is held back while the tree is rebuilt; the items and their order are the same.
    result_tree_widget_->setUpdatesEnabled(false);

    discard_tree();
    if (shown_personal_ || shown_similar_) {
        // A search's lists shown before are no longer needed.
        shown_outcome_.reset();
        shown_groups_ = {};
        result_fill_->release_shown();
        if (shown_personal_) {
            fill_personal_tree();
        } else {
            fill_similar_tree();
        }
        result_tree_widget_->setUpdatesEnabled(true);
        return;
    }

    if (first_screen_) {
        // The first screen made for the view shown now; its headers count the whole lists.
        const GroupedOutcome& shown =
            ranked_view_button_->isChecked() ? first_screen_->ranked : first_screen_->grouped;
        shown_outcome_ = shown.outcome;
        shown_groups_ = shown;
    }
    if (ranked_view_button_->isChecked() && shown_groups_.outcome == shown_outcome_ &&
        shown_groups_.ranking) {
        // The ranked view: one list of every hit in relevance order, under one header that
        // counts the three lists' hits together.
        const qsizetype total =
            first_screen_ ? qsizetype(first_screen_->precise_count + first_screen_->broad_count +
                                      first_screen_->related_count)
                          : qsizetype(shown_groups_.ranking->hits.size());
        QTreeWidgetItem* header = make_header_item(ranked_header_text(total));
        result_tree_widget_->addTopLevelItem(header);
        header->setExpanded(true);
        result_fill_->start_ranking(shown_groups_, header);
        result_tree_widget_->setUpdatesEnabled(true);
        return;
    }
    const std::vector<ScoredResult>& precise = shown_outcome_->precise;
    const std::vector<ScoredResult>& broad = shown_outcome_->broad;
    QTreeWidgetItem* precise_item = make_header_item(precise_header_text(
        first_screen_ ? qsizetype(first_screen_->precise_count) : qsizetype(precise.size())));
    QTreeWidgetItem* broad_item = make_header_item(broad_header_text(
        first_screen_ ? qsizetype(first_screen_->broad_count) : qsizetype(broad.size())));
    result_tree_widget_->addTopLevelItem(precise_item);
    result_tree_widget_->addTopLevelItem(broad_item);
    precise_item->setExpanded(true);
    broad_item->setExpanded(true);

    if (shown_groups_.outcome != shown_outcome_) shown_groups_ = group_outcome(shown_outcome_);
    // The third list's bucket follows the two only when it has hits.
    QTreeWidgetItem* related_item = nullptr;
    const qsizetype related_count =
        first_screen_ ? qsizetype(first_screen_->related_count) : shown_related_count();
    if (related_count > 0) {
        related_item = make_header_item(related_header_text(related_count));
        result_tree_widget_->addTopLevelItem(related_item);
        related_item->setExpanded(true);
    }

    // Long lists are filled in slices through the event loop, in either view;
    // result_tree_filled follows when every item is in place.
    result_fill_->start(shown_groups_, precise_item, broad_item,
                        ranked_view_button_->isChecked() ? ResultView::ranked : ResultView::grouped,
                        related_item);
    result_tree_widget_->setUpdatesEnabled(true);
}

void ResultPane::clear_results() {
    stop_preview();
    result_fill_->cancel();
    report_when_filled_ = false;
    current_to_restore_.clear();
    discard_tree();
    shown_outcome_.reset();
    shown_groups_ = {};
    first_screen_.reset();
    result_fill_->release_shown();
}

void ResultPane::discard_tree() {
    // The old rows leave the view cheaply: each bucket is closed, so the view drops its rows in
    // one step, and its libraries are taken out and deleted a slice at a time. The clear that
    // follows resets an almost empty tree.
    for (int i = 0; i < result_tree_widget_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* bucket = result_tree_widget_->topLevelItem(i);
        bucket->setExpanded(false);
        result_fill_->discard(bucket->takeChildren());
    }
    result_tree_widget_->clear();
    details_->clear();
}

bool ResultPane::filling() const { return result_fill_->running(); }

// The third list is optional; without one the count is 0 and no bucket is made for it.
qsizetype ResultPane::shown_related_count() const {
    return shown_groups_.related ? qsizetype(shown_groups_.related->hits.size()) : 0;
}

void ResultPane::result_tree_filled() {
    if (!std::exchange(report_when_filled_, false)) return;
    QString status = std::exchange(filled_status_, QString());
    if (status.isEmpty()) {
        status = lists_report(shown_outcome_->precise.size(), shown_outcome_->broad.size(),
                              std::size_t(shown_related_count()))
                     .status;
    }
    context_.show_status(status);
    Q_EMIT search_shown();
}

// --- Favourites and recently loaded ---------------------------------------------------------

void ResultPane::refresh_favorite_marks() {
    favorite_marks_->set(read_personal_lists(FAVORITES_FILE).favorites);
}

void ResultPane::show_personal_list(PersonalList list) {
    stop_preview();
    current_to_restore_.clear();
    report_when_filled_ = false;  // a search still being filled reports nothing now
    first_screen_.reset();
    PersonalListReport report = personal_list_report(list, FAVORITES_FILE, DB);
    favorite_marks_->set(report.favorites);
    shown_similar_.reset();
    ++similar_request_;  // a similar list still being made is no longer wanted
    shown_personal_ = std::make_shared<const PersonalHits>(std::move(report.hits));
    fill_result_tree();
    context_.show_report(report.status, report.exit_class);
}

std::optional<PersonalList> ResultPane::shown_personal_list() const {
    if (!shown_personal_) return std::nullopt;
    return shown_personal_->list;
}

void ResultPane::fill_personal_tree() {
    const PersonalHits& shown = *shown_personal_;
    fill_list_tree(
        personal_header_text(personal_list_name(shown.list), qsizetype(shown.hits.size())),
        shown_personal_, shown.hits, &shown.missing, nullptr);
}

void ResultPane::fill_similar_tree() {
    fill_list_tree(shown_similar_->header, shown_similar_, shown_similar_->hits, nullptr,
                   &shown_similar_->tooltips);
}

void ResultPane::fill_list_tree(const QString& header_text, std::shared_ptr<const void> owner,
                                const std::vector<ScoredResult>& hits,
                                const std::vector<bool>* missing, const QStringList* tooltips) {
    QTreeWidgetItem* header = make_header_item(header_text);
    result_tree_widget_->addTopLevelItem(header);
    header->setExpanded(true);
    const bool ranked = ranked_view_button_->isChecked();
    auto source = std::make_shared<ResultItemSource>();
    source->owner = std::move(owner);
    source->hits = hits.data();
    source->marks = favorite_marks_.get();
    source->view = ranked ? ResultView::ranked : ResultView::grouped;
    // Libraries in the order their first hit has in the list.
    QHash<QString, QTreeWidgetItem*> library_items;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        auto* item = new ResultItem(source, std::uint32_t(i), missing != nullptr && (*missing)[i]);
        if (tooltips != nullptr && qsizetype(i) < tooltips->size()) {
            item->setData(0, Qt::ToolTipRole, (*tooltips)[qsizetype(i)]);
        }
        if (ranked) {
            header->addChild(item);
            continue;
        }
        QTreeWidgetItem*& library = library_items[hits[i].library];
        if (library == nullptr) {
            library = make_header_item(hits[i].library);
            header->addChild(library);
            library->setExpanded(true);
        }
        library->addChild(item);
    }
}

void ResultPane::show_current_similar_sounds() {
    show_similar_sounds(result_tree_widget_->currentItem());
}

void ResultPane::show_similar_sounds(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) {
        context_.show_status(CHOOSE_INSTRUMENT_FOR_SIMILAR);
        return;
    }
    const QString name = item->data(0, RESULT_NAME_ROLE).toString();
    // The sound space is read on a worker, as the index is; only the newest request is shown,
    // and none once other results took the tree meanwhile.
    const quint64 request = ++similar_request_;
    auto* watcher = new QFutureWatcher<SimilarListReport>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request != similar_request_) return;
        show_similar_report(watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run([path, name] { return similar_list_report(DB, path, name); }));
}

void ResultPane::show_similar_report(SimilarListReport report) {
    if (!report.found) {
        context_.show_report(report.status, report.exit_class);
        return;
    }
    stop_preview();
    current_to_restore_.clear();
    report_when_filled_ = false;  // a search still being filled reports nothing now
    first_screen_.reset();
    refresh_favorite_marks();
    shown_personal_.reset();
    const QString status = report.status;
    shown_similar_ = std::make_shared<const SimilarListReport>(std::move(report));
    fill_result_tree();
    context_.show_status(status);
}

void ResultPane::toggle_current_favorite() { toggle_favorite(result_tree_widget_->currentItem()); }

void ResultPane::toggle_favorite(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) {
        context_.show_status(CHOOSE_INSTRUMENT_FIRST);
        return;
    }
    const FavoriteReport report = actions_->toggle_favorite(path, result_item_name(item));
    if (report.kind == FavoriteReport::Kind::failed) {
        context_.show_report(report.status, report.exit_class);
        return;
    }
    if (shown_personal_ && shown_personal_->list == PersonalList::favorites) {
        // The list itself changed: shown again, the hit that was current stays so if it is
        // still there.
        const QString current = result_item_path(result_tree_widget_->currentItem());
        show_personal_list(PersonalList::favorites);
        if (QTreeWidgetItem* again = find_result_item(result_tree_widget_, current)) {
            result_tree_widget_->setCurrentItem(again);
        }
    } else {
        refresh_favorite_marks();
        result_tree_widget_->viewport()->update();
    }
    context_.show_report(report.status, report.exit_class);
}

// --- Details ---------------------------------------------------------------------------------

void ResultPane::update_result_info(QTreeWidgetItem* item, int /*column*/) {
    details_->show_hit(result_item_name(item), result_item_path(item));
}

// --- Views -----------------------------------------------------------------------------------

void ResultPane::set_ranked_view(bool on) {
    if (ranked_view_button_->isChecked() != on) {
        // Checking the button comes back here through its toggled signal.
        ranked_view_button_->setChecked(on);
        return;
    }
    Q_EMIT choice_changed();
    if (!shown_outcome_ && !shown_personal_ && !shown_similar_) return;

    // The same results in the other view; the hit that was current stays current (and shown
    // in the details) without playing its preview again.
    const QString current_path = result_item_path(result_tree_widget_->currentItem());
    const ResultDetails::Shown details = details_->shown();
    rebuilding_results_ = true;
    fill_result_tree();
    details_->restore(details);
    rebuilding_results_ = false;
    current_to_restore_ = current_path;
    restore_current_result();
}

void ResultPane::restore_current_result() {
    if (current_to_restore_.isEmpty()) return;
    if (result_tree_widget_->currentItem() != nullptr) {
        current_to_restore_.clear();  // the user has chosen another hit meanwhile
        return;
    }
    QTreeWidgetItem* again = find_result_item(result_tree_widget_, current_to_restore_);
    if (again == nullptr) {
        // Still to come while the fill runs; otherwise it is not among the results.
        if (!result_fill_->running()) current_to_restore_.clear();
        return;
    }
    current_to_restore_.clear();
    // setCurrentItem emits currentItemChanged before it returns. The flag silences the preview for
    // that call, while the detail boxes are still updated.
    rebuilding_results_ = true;
    result_tree_widget_->setCurrentItem(again);
    result_tree_widget_->scrollToItem(again);
    rebuilding_results_ = false;
}

// Sets both buttons without their toggled signals: no choice_changed is emitted, no preview starts
// and the tree is not rebuilt. The next fill uses the new view.
void ResultPane::set_switches(bool ranked_view, bool prehear) {
    const QSignalBlocker block_ranked(ranked_view_button_);
    const QSignalBlocker block_prehear(prehear_button_);
    ranked_view_button_->setChecked(ranked_view);
    prehear_button_->setChecked(prehear_supported() && prehear);
}

// --- Prehear ---------------------------------------------------------------------------------

void ResultPane::set_prehear(bool on) {
    if (prehear_button_->isChecked() != on) {
        prehear_button_->setChecked(on);  // comes back here through its toggled signal
        return;
    }
    Q_EMIT choice_changed();
    if (on) {
        on_current_result_changed(result_tree_widget_->currentItem());
    } else {
        actions_->stop_preview();
        actions_->clear_preview_status();
    }
}

void ResultPane::on_current_result_changed(QTreeWidgetItem* current) {
    if (!prehear_button_->isChecked() || rebuilding_results_) return;
    const QString path = result_item_path(current);
    if (path.isEmpty()) {
        actions_->stop_preview();  // a header, or no current item: silence
        return;
    }
    actions_->play_preview(path, result_item_name(current));
}

// --- Context menu ----------------------------------------------------------------------------

QMenu* ResultPane::make_result_menu(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) return nullptr;  // headers have no menu
    auto* menu = new QMenu(context_.window());
    // An action finds its hit again by its path when it is chosen: the tree may have been
    // rebuilt while the menu was open, and then a hit that is gone does nothing.
    const auto on_hit = [this, path](auto handler) {
        return [this, path, handler] {
            if (QTreeWidgetItem* hit = find_result_item(result_tree_widget_, path)) handler(hit);
        };
    };
    menu->addAction(LOAD_INTO_KONTAKT_TEXT, this,
                    on_hit([this](QTreeWidgetItem* hit) { double_load(hit); }));
    menu->addAction(favorite_marks_->contains(path) ? REMOVE_FAVORITE_TEXT : ADD_FAVORITE_TEXT,
                    this, on_hit([this](QTreeWidgetItem* hit) { toggle_favorite(hit); }));
    QAction* similar =
        menu->addAction(SIMILAR_SOUNDS_ACTION_TEXT, this,
                        on_hit([this](QTreeWidgetItem* hit) { show_similar_sounds(hit); }));
    similar->setShortcut(SIMILAR_SOUNDS_SHORTCUT);
    menu->addAction(COPY_NAME_TEXT, this, on_hit([this](QTreeWidgetItem* hit) {
                        update_result_info(hit, 0);
                        copy_result_name();
                    }));
    menu->addAction(COPY_PATH_TEXT, this, on_hit([this](QTreeWidgetItem* hit) {
                        update_result_info(hit, 0);
                        copy_result_path();
                    }));
    menu->addAction(OPEN_FOLDER_TEXT, this,
                    on_hit([this](QTreeWidgetItem* hit) { open_result_folder(hit); }));
    return menu;
}

void ResultPane::show_result_context_menu(const QPoint& position) {
    // Null over empty space.
    QTreeWidgetItem* item = result_tree_widget_->itemAt(position);
    QMenu* menu = make_result_menu(item);
    if (menu == nullptr) return;
    result_tree_widget_->setCurrentItem(item);
    // popup() returns while the menu is still open, so the menu cannot be deleted here and does so
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // itemAt and the signal's position use the viewport's coordinates, popup() those of the
    // screen.
    menu->popup(result_tree_widget_->viewport()->mapToGlobal(position));
}

void ResultPane::open_result_folder(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) return;
    update_result_info(item, 0);
    actions_->open_folder(path);
}

// --- Kontakt hand-off ------------------------------------------------------------------------

void ResultPane::open_kontakt() {
    QTreeWidgetItem* item = result_tree_widget_->currentItem();
    if (item == nullptr) {
        context_.show_status(CHOOSE_INSTRUMENT_FIRST);
        return;
    }
    if (result_item_path(item).isEmpty()) {
        context_.show_status(CHOOSE_INSTRUMENT_NOT_GROUP);
        return;
    }
    double_load(item);
}

void ResultPane::double_load(QTreeWidgetItem* item) {
    // A header's double click is the tree's own expand/collapse; nothing is loaded.
    const QString path = result_item_path(item);
    if (path.isEmpty()) return;
    update_result_info(item, 0);
    actions_->load(path, result_item_name(item));
}

// --- Keyboard --------------------------------------------------------------------------------

void ResultPane::activate_current_result() {
    QTreeWidgetItem* item = result_tree_widget_->currentItem();
    if (item == nullptr) return;
    // On a header Enter opens or closes it, as a double click does; only a hit is loaded.
    if (result_item_path(item).isEmpty()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    double_load(item);
}

void ResultPane::enter_result_tree() {
    // Taken before the focus moves: a tree that gets the focus makes its first row current.
    const bool had_current = result_tree_widget_->currentItem() != nullptr;
    result_tree_widget_->setFocus(Qt::OtherFocusReason);
    if (had_current) return;
    // The first hit, so that Enter loads it; the first header when there is none.
    QTreeWidgetItem* first = result_tree_widget_->topLevelItem(0);
    // The iterator goes depth first from the top, closed branches included. With a bucket header,
    // a library header and then a hit, it stops at the third item.
    for (QTreeWidgetItemIterator it(result_tree_widget_); *it != nullptr; ++it) {
        if (!result_item_path(*it).isEmpty()) {
            first = *it;
            break;
        }
    }
    // `first` is null only when the tree is empty.
    if (first != nullptr) result_tree_widget_->setCurrentItem(first);
}

}  // namespace tembrio
