#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace tembrio {

// The one seam for modal boxes and file dialogs. The window shows every box through it, so a
// test can install a fake that records what was shown and answers as the test chooses.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Folder chooser (folders only); the empty text when cancelled.
    virtual QString get_existing_directory(QWidget* parent, const QString& caption,
                                           const QString& start) = 0;
    // Open-file chooser; the empty text when cancelled.
    virtual QString get_open_file_name(QWidget* parent, const QString& caption,
                                       const QString& start, const QString& filter) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // Opens the file at `path` in the program the system uses for it; false when it could not.
    virtual bool open_in_editor(const QString& path) = 0;
    // Shows the folder `path` in the system's file manager; false when it could not.
    virtual bool open_folder(const QString& path) = 0;
    // Shows one of the window's own dialogs modally; its result (QDialog::Accepted or
    // Rejected) when it is closed.
    virtual int run_dialog(QDialog* dialog) = 0;
};

// Calls QFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    QString get_existing_directory(QWidget* parent, const QString& caption,
                                   const QString& start) override;
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                               const QString& filter) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool open_in_editor(const QString& path) override;  // open_for_editing (app/file_editor.h)
    bool open_folder(const QString& path) override;     // QDesktopServices
    int run_dialog(QDialog* dialog) override;           // QDialog::exec
};

}  // namespace tembrio
