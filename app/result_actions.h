#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/folder_opener.h"
#include "app/launch_guard.h"
#include "app/pane_context.h"
#include "app/prehear.h"
#include "usecases/personal_lists.h"

namespace tembrio {

// What the result pane does with a hit: load it into Kontakt (one launch per intent), play its
// preview, open its folder, star it. Each runs its use case and renders the report on the
// status line (and a warning box where the report has one); it knows no tree.
class ResultActions : public QObject {
    Q_OBJECT

public:
    ResultActions(const PaneContext& context, QObject* parent);

    // Replaces the preview player and the file-manager seam (tests install fakes).
    void set_preview_player(std::unique_ptr<PreviewPlayer> player);
    void set_folder_opener(std::unique_ptr<FolderOpener> opener);

    // Loads the instrument file `path`, named `name`; a quick second load of the same file
    // starts nothing.
    void load(const QString& path, const QString& name);
    LaunchGuard& launch_guard() { return launch_guard_; }

    // Plays `path`'s preview (its hit named `name`), stopping what plays.
    void play_preview(const QString& path, const QString& name);
    void stop_preview();
    // Prehear was switched off: its text leaves the status line.
    void clear_preview_status();

    void open_folder(const QString& path);

    // Stars the hit or takes its star away; the report says which (or why neither).
    FavoriteReport toggle_favorite(const QString& path, const QString& name);

private:
    // The preview has ended by itself: "正在试听：{name}" becomes "试听结束".
    void preview_ended();
    void watch_preview_player();

    PaneContext context_;
    std::unique_ptr<PreviewPlayer> preview_player_;
    std::unique_ptr<FolderOpener> folder_opener_;
    LaunchGuard launch_guard_;
    // The prehear text last put on the status line ("正在试听：{name}", then "试听结束"), so
    // that it is only changed while the status line still shows it.
    QString preview_status_;
};

}  // namespace tembrio
