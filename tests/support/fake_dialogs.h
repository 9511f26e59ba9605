#pragma once

#include "app/dialogs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tembrio::test {

// Records every box and dialog the window opens and answers with what the test queued.
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        // "directory", "open_file", "warning", "information", "editor", "folder", "dialog"
        QString kind;
        QString title; // caption for dialogs
        QString text;  // start folder for dialogs
        QString filter;
        QWidget* parent = nullptr;
    };

    std::vector<Shown> shown;
    QStringList next_answers;  // answers for the file dialogs, taken in order; empty = cancel
    bool editor_opens = true;  // the answer of open_in_editor
    bool folder_opens = true;  // the answer of open_folder
    // Runs while a box is "open", so a test can look at the window at that moment.
    std::function<void(const Shown&)> on_show;
    // Acts on a dialog of the window while it is "open" (its widgets found by objectName);
    // without it every dialog is cancelled.
    std::function<void(QDialog*)> on_dialog;

    QString get_existing_directory(QWidget* parent, const QString& caption,
                                   const QString& start) override {
        record({"directory", caption, start, {}, parent});
        return next_answers.isEmpty() ? QString() : next_answers.takeFirst();
    }
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                               const QString& filter) override {
        record({"open_file", caption, start, filter, parent});
        return next_answers.isEmpty() ? QString() : next_answers.takeFirst();
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        record({"warning", title, text, {}, parent});
    }
    void information(QWidget* parent, const QString& title, const QString& text) override {
        record({"information", title, text, {}, parent});
    }
    // Records the file as `text`.
    bool open_in_editor(const QString& path) override {
        record({"editor", {}, path, {}, nullptr});
        return editor_opens;
    }
    // Records the folder as `text`.
    bool open_folder(const QString& path) override {
        record({"folder", {}, path, {}, nullptr});
        return folder_opens;
    }

    // Records the dialog's title as `title`; gives the result the dialog was closed with.
    int run_dialog(QDialog* dialog) override {
        record({"dialog", dialog->windowTitle(), {}, {}, dialog->parentWidget()});
        if (on_dialog) {
            on_dialog(dialog);
        } else {
            dialog->reject();
        }
        return dialog->result();
    }

private:
    void record(const Shown& s) {
        shown.push_back(s);
        if (on_show) on_show(s);
    }
};

}  // namespace tembrio::test
