#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "settings/custom_terms_file.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tembrio {

class Dialogs;

// The editor of the user's own terms: a table of keys and their terms (the terms of a key in one
// cell, separated by commas), with rows to add and remove, saved under the file's lock with the
// rules of `tembrio-cli terms add`. A malformed file is never overwritten: the editor says why,
// with the line and column where the file stops being JSON, and offers the system's editor.
// Widgets carry object names (terms_table, add_row_button, remove_row_button, save_button,
// cancel_button, open_in_editor_button, terms_message_label).
class TermsEditorDialog : public QDialog {
    Q_OBJECT

public:
    TermsEditorDialog(const QString& path, Dialogs& dialogs, QWidget* parent = nullptr);

    // The file could not be read as terms when the editor opened: nothing can be saved.
    bool refused() const { return refused_; }
    // The problem of a malformed file (refused() or found at saving); empty otherwise.
    const QString& problem() const { return problem_; }
    // The rows written by the last successful save.
    const std::vector<CustomTermRow>& saved_rows() const { return saved_rows_; }
    // Whether "用系统编辑器打开" opened the file.
    bool opened_in_editor() const { return opened_in_editor_; }
    bool open_in_editor_failed() const { return open_in_editor_failed_; }

    // The table as rows (keys and terms in custom_term_form); false with the message shown when
    // a row has terms but no key.
    bool table_rows(std::vector<CustomTermRow>& rows);
    // Saves the table; on success the dialog is accepted. False with the reason shown.
    bool save();
    void add_row(const QString& key = {}, const QString& terms = {});
    void remove_selected_rows();
    void open_in_system_editor();

    // The terms written in one cell: separated by commas (either width), "、", ";" or lines.
    static QStringList split_terms(const QString& cell);

private:
    void show_message(const QString& text);
    void refuse(const QString& problem);

    QString path_;
    Dialogs& dialogs_;
    bool refused_ = false;
    bool opened_in_editor_ = false;
    bool open_in_editor_failed_ = false;
    QString problem_;
    std::vector<CustomTermRow> loaded_rows_;  // the file's rows when the editor opened
    std::vector<CustomTermRow> saved_rows_;

    QTableWidget* table_ = nullptr;
    QPushButton* add_row_button_ = nullptr;
    QPushButton* remove_row_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* open_in_editor_button_ = nullptr;
    QLabel* message_label_ = nullptr;
};

}  // namespace tembrio
