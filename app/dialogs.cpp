#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tembrio {

QString QtDialogs::get_existing_directory(QWidget* parent, const QString& caption,
                                          const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

QString QtDialogs::get_open_file_name(QWidget* parent, const QString& caption,
                                      const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

}  // namespace tembrio
