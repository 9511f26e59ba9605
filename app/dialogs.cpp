#include "app/dialogs.h"

#include "app/file_editor.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tembrio {

QString QtDialogs::get_existing_directory(QWidget* parent, const QString& caption,
                                          const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

QString QtDialogs::get_open_file_name(QWidget* parent, const QString& caption,
                                      const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

namespace {

// Box texts carry file names and system messages: they are shown as plain text, never as HTML.
void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    show_box(QMessageBox::Warning, parent, title, text);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    show_box(QMessageBox::Information, parent, title, text);
}

bool QtDialogs::open_in_editor(const QString& path) {
    // The file's own program; on Windows, where ".json" often has none, Notepad.
    return open_for_editing(path);
}

bool QtDialogs::open_folder(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int QtDialogs::run_dialog(QDialog* dialog) { return dialog->exec(); }

}  // namespace tembrio
