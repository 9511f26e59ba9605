#include "app/setup_pane.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QtGlobal>
#include <exception>
#include <optional>

#include "app/about_dialog.h"
#include "app/terms_editor_dialog.h"
#include "common/path_style.h"
#include "kontakt/kontakt_locator.h"
#include "messages/about_box.h"
#include "messages/messages.h"
#include "messages/settings_messages.h"
#include "messages/terms_editor_messages.h"
#include "messages/window_texts.h"
#include "settings/custom_terms_file.h"
#include "settings/settings.h"

namespace tembrio {

SetupPane::SetupPane(const PaneContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    set_kontakt_button_ = new QPushButton(SET_KONTAKT_BUTTON_TEXT);
    set_kontakt_button_->setObjectName(QStringLiteral("set_kontakt_button"));
    custom_terms_button_ = new QPushButton(CUSTOM_TERMS_BUTTON_TEXT);
    custom_terms_button_->setObjectName(QStringLiteral("custom_terms_button"));
    about_button_ = new QPushButton(ABOUT_BUTTON_TEXT);
    about_button_->setObjectName(QStringLiteral("about_button"));
    connect(about_button_, &QPushButton::clicked, this, [this] { show_about(); });
    connect(set_kontakt_button_, &QPushButton::clicked, this, [this] { set_kontakt_executable(); });
    connect(custom_terms_button_, &QPushButton::clicked, this, [this] { edit_custom_terms(); });
}

void SetupPane::set_kontakt_executable() {
    // The Kontakt a load would start (the saved one first, then the variable, the registry and
    // the install folders): the dialog opens in its folder with it selected.
    QString start = find_kontakt_executable();
    if (start.isEmpty()) start = qEnvironmentVariable("ProgramFiles");

    const QString chosen = context_.dialogs().get_open_file_name(
        context_.window(), KONTAKT_CHOOSER_TITLE, start, kontakt_chooser_filter(host_path_style()));
    if (chosen.isEmpty()) return;

    if (!names_existing_file(chosen)) {
        context_.dialogs().warning(context_.window(), SETTING_FAILED_TITLE,
                                   CHOSEN_FILE_MISSING_TEXT);
        return;
    }

    std::optional<QString> kept;
    try {
        kept = save_kontakt_executable(chosen);
    } catch (const std::exception& e) {
        context_.report_failure(SAVE_KONTAKT_FAILED_PREFIX, e);
        return;
    }

    context_.show_status(KONTAKT_SET_STATUS_PREFIX + native_path(chosen) +
                         unreadable_kept_note(kept));
    context_.dialogs().information(context_.window(), SETTING_DONE_TITLE,
                                   KONTAKT_SAVED_TEXT_PREFIX + native_path(chosen));
}

void SetupPane::edit_custom_terms() {
    try {
        // An existing file, malformed or not, is kept as it is.
        ensure_custom_terms_file(CUSTOM_TERMS_FILE);
    } catch (const std::exception& e) {
        context_.report_failure(TERMS_CREATE_FAILED_PREFIX, e);
        return;
    }
    const QString shown = QDir::toNativeSeparators(CUSTOM_TERMS_FILE);
    TermsEditorDialog editor(CUSTOM_TERMS_FILE, context_.dialogs(), context_.window());
    // A malformed file is named in the status line while the editor says so too.
    if (editor.refused()) {
        context_.show_status(terms_file_refused_text(shown, editor.problem()));
    }
    const int result = context_.dialogs().run_dialog(&editor);
    if (editor.opened_in_editor()) {
        context_.show_status(terms_opened_text(shown));
    } else if (result == QDialog::Accepted) {
        context_.show_status(terms_saved_text(qsizetype(editor.saved_rows().size())));
    } else if (editor.open_in_editor_failed()) {
        context_.show_status(terms_open_failed_text(shown));
    } else if (!editor.problem().isEmpty()) {
        context_.show_status(terms_file_refused_text(shown, editor.problem()));
    } else {
        context_.show_status(TERMS_EDIT_CANCELLED);
    }
}

void SetupPane::show_about() {
    AboutDialog about(context_.dialogs(), APP_DIR, QCoreApplication::applicationDirPath(),
                      context_.window());
    context_.dialogs().run_dialog(&about);
}

}  // namespace tembrio
