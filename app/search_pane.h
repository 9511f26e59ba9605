#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/first_screen.h"
#include "app/pane_context.h"
#include "usecases/personal_lists.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/result_grouping.h"

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tembrio {

class MemoryIndexStore;
class SearchRunner;
class SuggestionPopup;
struct SearchJobResult;

// Item data of the navigation tree's personal items: the PersonalList, as an int.
inline constexpr int PERSONAL_LIST_ROLE = Qt::UserRole + 1;

// The search pane: the search box with its button and its completion list, and the navigation
// tree of presets. It starts searches in the background and hands their report on; the result
// pane shows it. The frame places its widgets.
class SearchPane : public QObject {
    Q_OBJECT

public:
    SearchPane(const PaneContext& context, QObject* parent);
    ~SearchPane() override;

    // Searches `query_override`, or the search box's text; a search still running is
    // superseded. An empty query reports at once.
    void search_sound(std::optional<QString> query_override = std::nullopt);
    // The group "我的" (favourites and recently loaded, each item carrying its list under
    // PERSONAL_LIST_ROLE), then the preset groups and their presets (a preset item carries its
    // text as data).
    void build_navigation_tree();
    void on_nav_item_clicked(QTreeWidgetItem* item, int column);
    // Ctrl+F: the search box gets the focus, its text selected.
    void focus_search_box();

    // Reads the index into memory on a worker, or again when the database file has changed
    // (after a scan): the next search finds it ready. A search meanwhile waits for the load.
    void load_index_in_background();
    // The same after this window's scan: read anew at once, the old index let go of first.
    void reload_index_in_background();
    // A read of the index into memory is still running (it holds the database file open).
    bool index_loading() const;
    // The memory index the searches use (for tests and benchmarks that watch its loads).
    const MemoryIndexStore& index_store() const { return *index_store_; }
    MemoryIndexStore& index_store() { return *index_store_; }
    // The latest search is on screen (its status line is set): "正在搜索…" is no longer due.
    void search_shown();

    // "即时搜索": while on, the results follow the search box's text as it is typed.
    bool instant_search() const;
    // Sets the switch without telling anyone (a remembered layout being applied).
    void set_instant_search(bool on);

    SearchRunner& search_runner() { return *search_runner_; }
    // The completion list under the search box.
    SuggestionPopup& suggestion_popup() { return *suggestion_popup_; }
    // A search still running.
    bool busy() const;

    QLineEdit* search_box() const { return search_box_; }
    QPushButton* search_button() const { return search_button_; }
    QTreeWidget* nav_tree_widget() const { return nav_tree_widget_; }
    QPushButton* instant_search_button() const { return instant_search_button_; }

    // How long typing rests before the text is searched, and how long a search may take before
    // the status line says it is searching.
    static constexpr int INSTANT_SEARCH_DELAY_MS = 150;
    static constexpr int SEARCHING_NOTE_DELAY_MS = 200;
    // While another program writes the index (a scan commits every half second), the index held
    // is kept; it is read anew once the file has not changed for this long.
    static constexpr int INDEX_QUIET_MS = 1500;
    // How often the file is looked at for a change that has settled.
    static constexpr int INDEX_WATCH_MS = 500;

Q_SIGNALS:
    // A search begins (before anything else happens): what plays stops.
    void search_started();
    // The latest search found its lists; `status` is the status line once they are shown
    // (a malformed file of the user's terms), empty when there is nothing to add.
    void outcome_ready(const tembrio::GroupedOutcome& grouped, const QString& status);
    // The latest search's first hits, before its whole lists (outcome_ready follows).
    void first_screen_ready(const tembrio::SearchFirstScreen& screen);
    // The latest search ended without lists to show; the status line says why.
    void search_ended();
    // Down in the search box: the result tree is next.
    void leave_downwards();
    // A read of the index into memory in the background succeeded.
    void index_loaded();
    // "收藏" or "最近加载" of the group "我的" was clicked.
    void personal_list_requested(tembrio::PersonalList list);
    // The user emptied the search box while "即时搜索" is on: the results go, silently.
    void results_cleared();
    // The user turned "即时搜索" on or off.
    void instant_search_changed();

private:
    void apply_search_result(const SearchJobResult& result);
    void text_edited(const QString& text);
    void show_searching_note();

    PaneContext context_;
    QLineEdit* search_box_ = nullptr;
    QPushButton* search_button_ = nullptr;
    QTreeWidget* nav_tree_widget_ = nullptr;
    QPushButton* instant_search_button_ = nullptr;
    SearchRunner* search_runner_ = nullptr;
    QTimer* instant_search_timer_ = nullptr;  // restarted by each edit
    QTimer* searching_note_timer_ = nullptr;  // started with each search
    // Runs `load` of the store on a worker; index_loaded follows unless it throws.
    void load_in_background(std::function<void(MemoryIndexStore&)> load);
    QTimer* index_watch_timer_ = nullptr;  // looks for another program's settled writes
    // The memory index of DB, shared with the searches on the workers.
    std::shared_ptr<MemoryIndexStore> index_store_;
    std::vector<QFuture<void>> index_loads_;  // one at a time in the store; waited for at the end
    SuggestionPopup* suggestion_popup_ = nullptr;
    // The dictionary of the searches, read again (on the search worker) when the user's file
    // changes.
    std::shared_ptr<SearchDictionaryCache> search_dictionary_ =
        std::make_shared<SearchDictionaryCache>();
};

}  // namespace tembrio
