#include "app/search_pane.h"

#include <algorithm>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "app/instant_search_rule.h"
#include "app/key_press_filter.h"
#include "app/memory_release.h"
#include "app/search_runner.h"
#include "usecases/search_report.h"
#include "app/suggestion_popup.h"
#include "common/text_rules.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "search/memory_index.h"
#include "search/presets.h"
#include "messages/personal_texts.h"
#include "messages/window_texts.h"
#include "settings/settings.h"

namespace tembrio {

SearchPane::SearchPane(const PaneContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    search_box_ = new QLineEdit;
    search_box_->setObjectName(QStringLiteral("search_box"));
    search_box_->setPlaceholderText(
        SEARCH_PLACEHOLDER_TEXT);
    search_button_ = new QPushButton(SEARCH_BUTTON_TEXT);
    search_button_->setObjectName(QStringLiteral("search_button"));

    nav_tree_widget_ = new QTreeWidget;
    nav_tree_widget_->setObjectName(QStringLiteral("nav_tree_widget"));
    nav_tree_widget_->setHeaderHidden(true);
    nav_tree_widget_->setColumnCount(1);
    nav_tree_widget_->setMinimumWidth(280);

    instant_search_button_ = new QPushButton(INSTANT_SEARCH_TEXT);
    instant_search_button_->setObjectName(QStringLiteral("instant_search_button"));
    instant_search_button_->setCheckable(true);
    instant_search_button_->setChecked(true);

    search_runner_ = new SearchRunner(this);
    // Before any search has read the dictionary, the list reads it once on a worker.
    suggestion_popup_ = new SuggestionPopup(
        search_box_,
        [cache = search_dictionary_] { return cache->get(CUSTOM_TERMS_FILE).dictionary; }, this);

    index_store_ = std::make_shared<MemoryIndexStore>(DB);
    index_store_->set_quiet_period(std::chrono::milliseconds(INDEX_QUIET_MS));
    // An index built from the database (another program changed it) is held as the file it
    // writes, mapped, as the one a scan wrote is: its pages are the file's, not the heap's.
    index_store_->set_maps_written_file(true);
    // A load frees the index before it and the memory the reading used: handed back once no
    // search or fill runs, instead of lying in the allocator's arenas.
    index_store_->set_load_observer([](MemoryIndexStore::LoadStep step) {
        if (step == MemoryIndexStore::LoadStep::loaded) release_free_memory_when_quiet();
    });
    search_runner_->set_index_store(index_store_);
    // Another program's writes are read once they have stopped, not at each of its commits; a
    // search meanwhile answers from the index held.
    index_watch_timer_ = new QTimer(this);
    index_watch_timer_->setInterval(INDEX_WATCH_MS);
    connect(index_watch_timer_, &QTimer::timeout, this, [this] {
        if (!index_loading() && index_store_->change_settled()) load_index_in_background();
    });
    index_watch_timer_->start();

    instant_search_timer_ = new QTimer(this);
    instant_search_timer_->setSingleShot(true);
    instant_search_timer_->setInterval(INSTANT_SEARCH_DELAY_MS);
    connect(instant_search_timer_, &QTimer::timeout, this, [this] { search_sound(); });
    searching_note_timer_ = new QTimer(this);
    searching_note_timer_->setSingleShot(true);
    searching_note_timer_->setInterval(SEARCHING_NOTE_DELAY_MS);
    connect(searching_note_timer_, &QTimer::timeout, this, [this] { show_searching_note(); });
    // textEdited comes from the user's typing only (never from setText), with the committed
    // text: an input method's pre-edit text is not part of it.
    connect(search_box_, &QLineEdit::textEdited, this,
            [this](const QString& text) { text_edited(text); });
    connect(instant_search_button_, &QPushButton::toggled, this, [this](bool on) {
        if (!on) instant_search_timer_->stop();
        Q_EMIT instant_search_changed();
    });

    // Handlers take no Qt signal arguments they do not need: the button's boolean check state
    // never reaches search_sound as a query.
    // The completion list closes for a search the user asks for (Enter closes it itself); a
    // search started otherwise leaves it as it is.
    connect(search_button_, &QPushButton::clicked, this, [this] {
        suggestion_popup_->hide();
        search_sound();
    });
    connect(search_box_, &QLineEdit::returnPressed, this, [this] { search_sound(); });
    connect(suggestion_popup_, &SuggestionPopup::taken, this,
            [this](const QString& text) { search_sound(text); });
    connect(nav_tree_widget_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { on_nav_item_clicked(item, column); });
    connect(search_runner_, &SearchRunner::first_screen, this,
            [this](const SearchFirstScreen& screen) { Q_EMIT first_screen_ready(screen); });
    connect(search_runner_, &SearchRunner::finished, this,
            [this](const SearchJobResult& result) { apply_search_result(result); });
    new KeyPressFilter(search_box_, [this](const QKeyEvent& key) {
        if (!is_plain(key) || key.key() != Qt::Key_Down) return false;
        Q_EMIT leave_downwards();
        return true;
    });
}

// The runner stops its workers and waits for them, so no worker outlives the pane; a load of
// the index is waited for too.
SearchPane::~SearchPane() {
    delete search_runner_;
    for (QFuture<void>& load : index_loads_) load.waitForFinished();
}

void SearchPane::load_index_in_background() {
    load_in_background([](MemoryIndexStore& store) { store.current(); });
}

void SearchPane::reload_index_in_background() {
    load_in_background([](MemoryIndexStore& store) {
        store.drop();
        store.get();
    });
}

void SearchPane::load_in_background(std::function<void(MemoryIndexStore&)> load) {
    // A load still running is never waited for here: the store runs one load at a time, and
    // this one then looks at the file again.
    std::erase_if(index_loads_, [](const QFuture<void>& load) { return load.isFinished(); });
    index_loads_.push_back(QtConcurrent::run([this, store = index_store_, load = std::move(load)] {
        try {
            load(*store);
            // Told on the GUI thread; dropped when the pane is gone by then.
            QMetaObject::invokeMethod(this, [this] { Q_EMIT index_loaded(); }, Qt::QueuedConnection);
        } catch (const std::exception& error) {
            // A search meets the same failure and reports it.
            qWarning("Tembrio: index not loaded: %s", qUtf8Printable(failure_text(error)));
        }
    }));
}

bool SearchPane::index_loading() const {
    return std::any_of(index_loads_.begin(), index_loads_.end(),
                       [](const QFuture<void>& load) { return !load.isFinished(); });
}

bool SearchPane::instant_search() const { return instant_search_button_->isChecked(); }

void SearchPane::set_instant_search(bool on) {
    const QSignalBlocker block(instant_search_button_);
    instant_search_button_->setChecked(on);
}

void SearchPane::text_edited(const QString& text) {
    if (!instant_search()) return;
    if (!trim_text(text).isEmpty()) {
        // Too little text waits for more (or for Enter); a search already due is dropped.
        if (enough_for_instant_search(text)) {
            instant_search_timer_->start();
        } else {
            instant_search_timer_->stop();
        }
        return;
    }
    // An emptied box: nothing still running may show, and nothing is said; the status of the
    // results just cleared goes with them.
    instant_search_timer_->stop();
    searching_note_timer_->stop();
    search_runner_->cancel();
    Q_EMIT search_started();
    Q_EMIT results_cleared();
    context_.show_status(QString());
}

void SearchPane::search_shown() { searching_note_timer_->stop(); }

// Due only while the latest search is neither shown nor ended: the timer is stopped then.
void SearchPane::show_searching_note() { context_.show_status(MSG_SEARCHING); }

bool SearchPane::busy() const { return search_runner_->busy(); }

void SearchPane::search_sound(std::optional<QString> query_override) {
    instant_search_timer_->stop();  // Enter, the button or a preset: searched now
    searching_note_timer_->stop();
    // The results are a search's now, no longer a personal list's: its item is not marked.
    if (QTreeWidgetItem* marked = nav_tree_widget_->currentItem();
        marked != nullptr && marked->data(0, PERSONAL_LIST_ROLE).isValid()) {
        nav_tree_widget_->clearSelection();
        nav_tree_widget_->setCurrentItem(nullptr);
    }
    Q_EMIT search_started();
    const QString query = trim_text(query_override ? *query_override : search_box_->text());
    if (query.isEmpty()) {
        // The latest search is this one: nothing still running may show its results.
        search_runner_->cancel();
        const SearchReport report = empty_query_report();
        context_.show_report(report.status, report.exit_class);
        Q_EMIT search_ended();
        return;
    }
    // The user's file is looked at on every search and read again when it changed; that, the
    // analysis and the search run in the background, and a search still running is superseded.
    // apply_search_result hands the outcome on.
    search_runner_->start(query, DB, search_dictionary_, CUSTOM_TERMS_FILE);
    searching_note_timer_->start();
}

void SearchPane::apply_search_result(const SearchJobResult& result) {
    // Suggestions come from the dictionary the searches use.
    if (result.dictionary) suggestion_popup_->set_dictionary(result.dictionary);
    const SearchReport& report = result.report;
    switch (report.kind) {
        case SearchReport::Kind::results:
            // The status line and search_finished follow when the tree is filled.
            // "正在搜索…" stays due until the tree is filled (search_shown).
            Q_EMIT outcome_ready(result.grouped, report.status);
            return;
        case SearchReport::Kind::cancelled:
            return;  // never reported by the runner
        default:
            context_.show_report(report.status, report.exit_class, report.reason);
            break;
    }
    searching_note_timer_->stop();
    Q_EMIT search_ended();
}

void SearchPane::build_navigation_tree() {
    nav_tree_widget_->clear();
    auto* personal_group = new QTreeWidgetItem(QStringList{MY_GROUP_TEXT});
    nav_tree_widget_->addTopLevelItem(personal_group);
    for (const auto& [text, list] : {std::pair{FAVORITES_TEXT, PersonalList::favorites},
                                     std::pair{RECENT_TEXT, PersonalList::recent}}) {
        auto* item = new QTreeWidgetItem(QStringList{text});
        item->setData(0, PERSONAL_LIST_ROLE, int(list));
        personal_group->addChild(item);
    }
    personal_group->setExpanded(true);
    for (const PresetGroup& group : get_navigation_structure()) {
        auto* group_item = new QTreeWidgetItem(QStringList{group.name});
        nav_tree_widget_->addTopLevelItem(group_item);
        for (const QString& preset : group.presets) {
            auto* preset_item = new QTreeWidgetItem(QStringList{preset});
            preset_item->setData(0, Qt::UserRole, preset);
            group_item->addChild(preset_item);
        }
        group_item->setExpanded(true);
    }
}

void SearchPane::on_nav_item_clicked(QTreeWidgetItem* item, int /*column*/) {
    const QVariant personal = item == nullptr ? QVariant() : item->data(0, PERSONAL_LIST_ROLE);
    if (personal.isValid()) {
        Q_EMIT personal_list_requested(PersonalList(personal.toInt()));
        return;
    }
    // A preset item carries its text; a group header carries nothing.
    const QString preset = item == nullptr ? QString() : item->data(0, Qt::UserRole).toString();
    if (preset.isEmpty()) return;
    // Only returnPressed of the search box starts a search, so setting its text does not.
    search_box_->setText(preset);
    suggestion_popup_->hide();
    search_sound(preset);
}

void SearchPane::focus_search_box() {
    search_box_->setFocus(Qt::ShortcutFocusReason);
    search_box_->selectAll();
}

}  // namespace tembrio
