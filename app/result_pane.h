#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/favorite_marks.h"
#include "app/first_screen.h"
#include "app/folder_opener.h"
#include "app/launch_guard.h"
#include "app/pane_context.h"
#include "app/prehear.h"
#include "app/result_actions.h"
#include "app/result_details.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "usecases/personal_lists.h"
#include "usecases/similar_report.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tembrio {

// The shortcut of "相似音色" (the hit menu shows it too).
inline const QKeySequence SIMILAR_SOUNDS_SHORTCUT(Qt::CTRL | Qt::Key_L);

class ResultFill;

// The result pane: the result tree with its two buckets (and the third list's when it has
// hits), the switches of its view and of prehear, and the context menu of a hit. It shows a
// search's lists or a personal list, grouped by library or ranked, filled in slices. Its two
// parts: the detail rows under the tree (ResultDetails) and what is done with a hit — load,
// prehear, its folder, its star (ResultActions, each action a use case's report rendered). The
// frame places its widgets.
class ResultPane : public QObject {
    Q_OBJECT

public:
    ResultPane(const PaneContext& context, QObject* parent);
    ~ResultPane() override;

    // Replaces the preview player and the file-manager seam (tests install fakes).
    void set_preview_player(std::unique_ptr<PreviewPlayer> player) {
        actions_->set_preview_player(std::move(player));
    }
    void set_folder_opener(std::unique_ptr<FolderOpener> opener) {
        actions_->set_folder_opener(std::move(opener));
    }

    // Shows two lists the way a search's are shown.
    void show_results(const std::vector<ScoredResult>& precise,
                      const std::vector<ScoredResult>& broad);
    // The same, keeping the lists alive while shown.
    void show_outcome(std::shared_ptr<const SearchOutcome> outcome);
    // The same for an outcome grouped already (off the GUI thread); `status` (a search report's,
    // or without one the lists' counts) goes on the status line once the tree is filled.
    void show_grouped(GroupedOutcome grouped, const QString& status = {});
    // Shows a search's first screen in the view chosen now, with the whole lists' counts in the
    // bucket headers; the status line waits for the whole lists (show_grouped), which replace
    // it and keep the hit made current meanwhile.
    void show_first_screen(const SearchFirstScreen& screen);
    // Shows the user's favourites or recently loaded instruments as one list under one header,
    // grouped by library or ranked (in the list's order), as a search's hits are.
    void show_personal_list(PersonalList list);
    // The list shown, if a personal list is.
    std::optional<PersonalList> shown_personal_list() const;
    // Shows the instruments whose previews sound nearest to `item`'s as one list, "与「NAME」相似
    // （n）", grouped by library or ranked (nearest first), each with its distance in its
    // tooltip (the menu's "相似音色", Ctrl+L); an instrument without an analysed preview says
    // so on the status line.
    void show_similar_sounds(QTreeWidgetItem* item);
    void show_current_similar_sounds();
    // Stars `item`'s hit or takes its star away (the menu's "收藏"/"取消收藏", Ctrl+D).
    void toggle_favorite(QTreeWidgetItem* item);
    void toggle_current_favorite();

    // Clears the tree and the details and fills both buckets from the shown results, grouped
    // or ranked.
    void fill_result_tree();
    // No results: the tree and the details are emptied, the status line is left as it is.
    void clear_results();
    // Results still being put into the tree.
    bool filling() const;

    // The detail rows show `item`'s hit (cleared for a header or no item), its stored metadata
    // looked up in the index by its path.
    void update_result_info(QTreeWidgetItem* item, int column);
    void copy_result_name() { details_->copy_name(); }
    void copy_result_path() { details_->copy_path(); }

    // Ranked view: each bucket lists its hits in ranked order, "name · library", without
    // library items. Switching rebuilds the tree from the shown results.
    void set_ranked_view(bool on);
    // Makes the item of current_to_restore_ current once it is in the tree, unless the user
    // has made another current meanwhile.
    void restore_current_result();

    // Prehear: while on, the current hit's preview plays.
    void set_prehear(bool on);
    void on_current_result_changed(QTreeWidgetItem* current);
    void stop_preview() { actions_->stop_preview(); }
    // Sets both switches as remembered, without acting on them (nothing is shown yet).
    void set_switches(bool ranked_view, bool prehear);

    // Context menu of a hit.
    QMenu* make_result_menu(QTreeWidgetItem* item);
    void show_result_context_menu(const QPoint& position);
    void open_result_folder(QTreeWidgetItem* item);

    // Kontakt hand-off: the current hit ("加载到 Kontakt"), a hit (a double click; a header
    // loads nothing), a file.
    void open_kontakt();
    void double_load(QTreeWidgetItem* item);
    void _launch_kontakt_with_path(const QString& path, const QString& source_text) {
        actions_->load(path, source_text);
    }
    LaunchGuard& launch_guard() { return actions_->launch_guard(); }

    // Keyboard: Enter on the current result item loads it (a header opens or closes); Down in
    // the search box moves into the result tree.
    void activate_current_result();
    void enter_result_tree();

    QTreeWidget* result_tree_widget() const { return result_tree_widget_; }
    QPushButton* open_button() const { return open_button_; }
    QPushButton* expand_all_button() const { return expand_all_button_; }
    QPushButton* collapse_all_button() const { return collapse_all_button_; }
    QPushButton* ranked_view_button() const { return ranked_view_button_; }
    QPushButton* prehear_button() const { return prehear_button_; }
    QHBoxLayout* name_row() const { return details_->name_row(); }
    QLineEdit* result_name_box() const { return details_->result_name_box(); }
    QPushButton* copy_name_button() const { return details_->copy_name_button(); }
    QHBoxLayout* path_row() const { return details_->path_row(); }
    QLineEdit* result_path_box() const { return details_->result_path_box(); }
    QPushButton* copy_path_button() const { return details_->copy_path_button(); }
    QLabel* result_metadata_label() const { return details_->result_metadata_label(); }

Q_SIGNALS:
    // A search's lists are all in the tree and the status line counts them.
    void search_shown();
    // A switch ("按相关度排列", "试听") was changed by the user: the layout is worth saving.
    void choice_changed();

private:
    void result_tree_filled();
    // Takes the old rows out of the tree (a slice at a time, see ResultFill::discard), empties
    // it and the details.
    void discard_tree();
    // Hits of the third list shown (0 when there is none).
    qsizetype shown_related_count() const;
    void fill_personal_tree();
    void fill_similar_tree();
    void show_similar_report(SimilarListReport report);
    // One list under one header: `hits` (owned by `owner`) grouped by library or ranked.
    void fill_list_tree(const QString& header_text, std::shared_ptr<const void> owner,
                        const std::vector<ScoredResult>& hits, const std::vector<bool>* missing,
                        const QStringList* tooltips);
    // Reads the favourites again for the marks of the items.
    void refresh_favorite_marks();

    PaneContext context_;
    ResultDetails* details_ = nullptr;
    ResultActions* actions_ = nullptr;

    QTreeWidget* result_tree_widget_ = nullptr;  // a ResultTreeWidget
    QPushButton* open_button_ = nullptr;
    QPushButton* expand_all_button_ = nullptr;
    QPushButton* collapse_all_button_ = nullptr;
    QPushButton* ranked_view_button_ = nullptr;
    QPushButton* prehear_button_ = nullptr;

    ResultFill* result_fill_ = nullptr;
    // Read by the items as they paint; outlives them (ResultFill's trash is deleted first).
    std::unique_ptr<FavoriteMarks> favorite_marks_;
    // The personal list the tree shows instead of a search's lists, if any.
    std::shared_ptr<const PersonalHits> shown_personal_;
    // The similar list the tree shows instead of a search's lists, if any.
    std::shared_ptr<const SimilarListReport> shown_similar_;
    // Counts the similar lists asked for; a list made for an older request is dropped.
    quint64 similar_request_ = 0;
    // The lists the result tree shows (none before the first search), so the view can be
    // switched without searching again; with their library groups, made off the GUI thread.
    std::shared_ptr<const SearchOutcome> shown_outcome_;
    GroupedOutcome shown_groups_;
    // The first screen shown (both views of it, the whole lists' counts for the headers),
    // until the whole lists come; null otherwise.
    std::shared_ptr<const SearchFirstScreen> first_screen_;
    // True while the tree is rebuilt in place: the current hit is put back without replaying.
    bool rebuilding_results_ = false;
    // The hit that was current when the view was switched, until it is current again (a long
    // list is filled in slices, so its item may come later); empty when there is none.
    QString current_to_restore_;
    // Set when a search's results are being put into the tree: its status line and
    // search_shown follow when the fill is done (a switch of view reports nothing).
    bool report_when_filled_ = false;
    // The status line shown when the tree being filled is complete (empty: the lists' counts).
    QString filled_status_;
};

}  // namespace tembrio
