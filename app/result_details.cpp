/*
 * Shows one result hit in two read-only boxes and a metadata line, and copies the box texts to the
 * clipboard. show_hit() fills the boxes and passes the path to show_metadata(), which queries the
 * index synchronously and keeps the path in metadata_path_ so that a delayed retry can tell
 * whether it still applies. The copy methods and shown() read the widgets back, so they work on
 * what is displayed. restore() writes those texts back without a new lookup.
 */
#include "app/result_details.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <optional>

#include "common/path_style.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "index/metadata_store.h"
#include "messages/metadata_messages.h"
#include "messages/failure_texts.h"
#include "messages/metadata_details.h"
#include "messages/window_texts.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

// How long the details' lookup waits for another program's commit, on the GUI thread; and when
// a lookup that could not wait that long is made again.
constexpr int DETAILS_BUSY_TIMEOUT_MS = 1000;
constexpr int DETAILS_RETRY_MS = 300;

QLineEdit* make_detail_box(const char* name) {
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    return box;
}

QPushButton* make_copy_button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

ResultDetails::ResultDetails(const PaneContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    // The rows are made without a parent. Their widgets get a parent widget once the caller
    // installs the rows in a widget's layout.
    name_row_ = new QHBoxLayout;
    name_row_->setObjectName(QStringLiteral("name_row"));
    name_row_->addWidget(new QLabel(RESULT_NAME_LABEL));
    result_name_box_ = make_detail_box("result_name_box");
    name_row_->addWidget(result_name_box_);
    copy_name_button_ = make_copy_button(COPY_NAME_TEXT, "copy_name_button");
    name_row_->addWidget(copy_name_button_);

    path_row_ = new QHBoxLayout;
    path_row_->setObjectName(QStringLiteral("path_row"));
    path_row_->addWidget(new QLabel(RESULT_PATH_LABEL));
    result_path_box_ = make_detail_box("result_path_box");
    path_row_->addWidget(result_path_box_);
    copy_path_button_ = make_copy_button(COPY_PATH_TEXT, "copy_path_button");
    path_row_->addWidget(copy_path_button_);

    result_metadata_label_ = new QLabel;
    result_metadata_label_->setObjectName(QStringLiteral("result_metadata_label"));
    // QLabel detects rich text by default, so metadata that happens to contain markup would
    // otherwise be rendered instead of shown as written.
    result_metadata_label_->setTextFormat(Qt::PlainText);
    result_metadata_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_metadata_label_->hide();

    connect(copy_name_button_, &QPushButton::clicked, this, [this] { copy_name(); });
    connect(copy_path_button_, &QPushButton::clicked, this, [this] { copy_path(); });
}

// The path alone decides whether there is a hit: a name passed with an empty path is not shown
// either.
void ResultDetails::show_hit(const QString& name, const QString& path) {
    if (path.isEmpty()) {
        clear();
        return;
    }
    result_name_box_->setText(name);
    result_path_box_->setText(native_path(path));
    // The lookup gets the path as it was passed in, not the native_path() form in the box.
    show_metadata(path);
}

void ResultDetails::clear() {
    result_name_box_->clear();
    result_path_box_->clear();
    // The empty path skips the lookup and hides the line. It also replaces metadata_path_, so a
    // retry still pending for the former hit does nothing when it fires.
    show_metadata({});
}

// One lookup by the hit's stored path. Another program's commit (a scan's metadata phase writes
// every half second) is waited out; a lock held longer says so and the lookup is made again
// while the hit stays current. An index that cannot be read otherwise (damaged, gone) shows no
// line: the details are extra.
void ResultDetails::show_metadata(const QString& path) {
    metadata_path_ = path;
    QString text;
    bool locked = false;
    if (!path.isEmpty()) {
        try {
            if (const std::optional<StoredMetadata> metadata =
                    read_metadata_for_path(DB, path, DETAILS_BUSY_TIMEOUT_MS)) {
                text = result_metadata_text(*metadata);
            }
        } catch (const DatabaseError& e) {
            // Only a busy failure leads to a retry. The other failures are logged and leave the
            // text empty, which hides the line just as missing metadata does.
            locked = e.failure() == DatabaseFailure::busy;
            if (!locked) {
                qWarning("Tembrio: no sound info for the details: %s",
                         qUtf8Printable(failure_text(e)));
            }
        } catch (const std::exception& e) {
            qWarning("Tembrio: no sound info for the details: %s", qUtf8Printable(failure_text(e)));
        }
    }
    if (locked) {
        text = MSG_METADATA_WAITING_FOR_WRITER;
        // Each retry is armed by one busy lookup. If a lock lasts 2 s, the first lookup gives up
        // after about 1000 ms, and the second starts near 1300 ms and waits out the rest. Passing
        // `this` as context cancels the call if the object is destroyed first.
        QTimer::singleShot(DETAILS_RETRY_MS, this, [this, path] {
            if (metadata_path_ == path) show_metadata(path);
        });
    }
    result_metadata_label_->setText(text);
    result_metadata_label_->setVisible(!text.isEmpty());
}

void ResultDetails::copy_name() {
    const QString name = trim_text(result_name_box_->text());
    if (name.isEmpty()) {
        context_.show_status(NO_NAME_TO_COPY);
        return;
    }
    QGuiApplication::clipboard()->setText(name);
    context_.show_status(NAME_COPIED_PREFIX + name);
}

void ResultDetails::copy_path() {
    // The clipboard receives the form shown in the box, after native_path() and trim_text(). If
    // nothing is left, the clipboard keeps its content.
    const QString path = trim_text(result_path_box_->text());
    if (path.isEmpty()) {
        context_.show_status(NO_PATH_TO_COPY);
        return;
    }
    QGuiApplication::clipboard()->setText(path);
    context_.show_status(PATH_COPIED);
}

ResultDetails::Shown ResultDetails::shown() const {
    return {result_name_box_->text(), result_path_box_->text(), result_metadata_label_->text()};
}

// metadata_path_ is not part of Shown and stays unchanged here, so a pending retry is still judged
// against the path last given to show_metadata().
void ResultDetails::restore(const Shown& shown) {
    result_name_box_->setText(shown.name);
    result_path_box_->setText(shown.path);
    result_metadata_label_->setText(shown.metadata);
    result_metadata_label_->setVisible(!shown.metadata.isEmpty());
}

}  // namespace tembrio
