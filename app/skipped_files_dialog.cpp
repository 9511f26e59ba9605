/*
 * Builds the whole dialog in the constructor: the paths are joined into one read-only text and the
 * list itself is not kept, so a changed list needs a new dialog.
 */
#include "app/skipped_files_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "common/path_style.h"
#include "messages/metadata_messages.h"

namespace tembrio {

SkippedFilesDialog::SkippedFilesDialog(const QStringList& files, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("skipped_files_dialog"));
    setWindowTitle(SKIPPED_FILES_TITLE);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(skipped_files_intro(files.size()));
    intro->setObjectName(QStringLiteral("skipped_files_intro"));
    intro->setWordWrap(true);
    // Without this QLabel guesses the format and could read the text as markup.
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);
    list_box_ = new QPlainTextEdit;
    list_box_->setObjectName(QStringLiteral("skipped_files_list"));
    list_box_->setReadOnly(true);
    // A long path scrolls sideways instead of wrapping, so one line stays one file.
    list_box_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    lines.reserve(files.size());
    for (const QString& file : files) lines.append(native_path(file));
    list_box_->setPlainText(lines.join(u'\n'));
    layout->addWidget(list_box_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);
}

}  // namespace tembrio
