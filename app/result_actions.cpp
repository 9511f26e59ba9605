/*
 * Turns a hit's path and name into a load, a preview, an opened folder or a star; all but the
 * star, whose report goes back to the caller, put their outcome on the status line. The last
 * preview text is kept in preview_status_ and compared with the label before it is changed, so a
 * newer message survives the end of a preview.
 */
#include "app/result_actions.h"

#include <QFileInfo>
#include <utility>

#include "common/path_style.h"
#include "index/instrument_files.h"
#include "messages/window_texts.h"
#include "usecases/load_flow.h"

namespace tembrio {

ResultActions::ResultActions(const PaneContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      preview_player_(make_preview_player()),
      folder_opener_(make_folder_opener()) {
    watch_preview_player();
}

void ResultActions::set_preview_player(std::unique_ptr<PreviewPlayer> player) {
    if (preview_player_) preview_player_->stop();
    preview_player_ = std::move(player);
    // The ended handler belongs to the player, not to this object, so a replacement needs its own.
    watch_preview_player();
}

void ResultActions::watch_preview_player() {
    if (preview_player_) preview_player_->set_ended_handler([this] { preview_ended(); });
}

void ResultActions::set_folder_opener(std::unique_ptr<FolderOpener> opener) {
    folder_opener_ = std::move(opener);
}

// --- Kontakt hand-off ------------------------------------------------------------------------

void ResultActions::load(const QString& path, const QString& name) {
    // One launch per intent: a quick second load of the same file starts nothing.
    if (launch_guard_.recently_started(path)) {
        context_.show_status(launch_repeat_message(name));
        return;
    }
    // Comes after the repeat check, so a refused load leaves the preview playing.
    stop_preview();
    const LoadAnswer answer = load_instrument(path, name);
    // Only a sent load is recorded, so one that failed can be tried again at once.
    if (answer.outcome == LoadOutcome::sent) launch_guard_.record_start(path);
    // The status text stays visible while the modal box is open.
    context_.show_status(answer.recent_failure.isEmpty()
                             ? answer.status
                             : answer.status + STATUS_JOINER + answer.recent_failure);
    if (!answer.box_title.isEmpty()) {
        context_.dialogs().warning(context_.window(), answer.box_title, answer.box_text);
    }
}

// --- Prehear ---------------------------------------------------------------------------------

void ResultActions::play_preview(const QString& path, const QString& name) {
    // Stopping before the lookup makes a hit without a preview silence the previous one.
    stop_preview();
    const QString preview = find_preview(path);
    if (preview.isEmpty()) {
        context_.show_status(no_preview_text());
        return;
    }
    try {
        preview_player_->play(preview);
    } catch (const PreviewError& error) {
        context_.report_failure(preview_failed_prefix(), error);
        return;
    }
    preview_status_ = previewing_text(name);
    context_.show_status(preview_status_);
}

void ResultActions::preview_ended() {
    // The empty check matters after clear_preview_status: both texts are then empty and would
    // compare equal.
    if (preview_status_.isEmpty() || context_.status_text() != preview_status_) return;
    // Remembered as well, so that clear_preview_status can also remove the ended text.
    preview_status_ = preview_ended_text();
    context_.show_status(preview_status_);
}

void ResultActions::clear_preview_status() {
    if (preview_status_.isEmpty() || context_.status_text() != preview_status_) return;
    preview_status_.clear();
    context_.show_status(QString());
}

void ResultActions::stop_preview() {
    if (preview_player_) preview_player_->stop();
}

// --- The hit's folder and its star -------------------------------------------------------------

void ResultActions::open_folder(const QString& path) {
    const QString folder = containing_folder(path, host_path_style());
    // Only the folder has to exist; a hit whose own file is gone still reaches the opener.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        context_.show_status(FOLDER_GONE_STATUS);
        return;
    }
    const FolderOpening opening = folder_opener_->open_folder(path, folder);
    if (!opening.opened) {
        context_.show_status(folder_not_opened_text(opening.reason));
        return;
    }
    context_.show_status(FOLDER_OPENED_PREFIX + native_path(folder));
}

FavoriteReport ResultActions::toggle_favorite(const QString& path, const QString& name) {
    // The qualifier selects the free function; without it the name would find this method, which
    // would call itself endlessly.
    return tembrio::toggle_favorite(path, name);
}

}  // namespace tembrio
