#include "app/terms_editor_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/dialogs.h"
#include "messages/failure_texts.h"
#include "messages/settings_messages.h"
#include "messages/terms_editor_messages.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

QPushButton* make_button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

bool same_rows(const std::vector<CustomTermRow>& a, const std::vector<CustomTermRow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CustomTermRow& x, const CustomTermRow& y) {
                          return x.key == y.key && x.terms == y.terms;
                      });
}

const CustomTermRow* find_row(const std::vector<CustomTermRow>& rows, const QString& key) {
    for (const CustomTermRow& row : rows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

}  // namespace

TermsEditorDialog::TermsEditorDialog(const QString& path, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), path_(path), dialogs_(dialogs) {
    setObjectName(QStringLiteral("terms_editor_dialog"));
    setWindowTitle(TERMS_EDITOR_TITLE);

    table_ = new QTableWidget(0, 2);
    table_->setObjectName(QStringLiteral("terms_table"));
    table_->setHorizontalHeaderLabels({TERMS_KEY_HEADER, TERMS_TERMS_HEADER});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);

    add_row_button_ = make_button(TERMS_ADD_ROW_TEXT, "add_row_button");
    remove_row_button_ = make_button(TERMS_REMOVE_ROW_TEXT, "remove_row_button");
    open_in_editor_button_ = make_button(TERMS_OPEN_IN_EDITOR_TEXT, "open_in_editor_button");
    save_button_ = make_button(TERMS_SAVE_TEXT, "save_button");
    cancel_button_ = make_button(TERMS_CANCEL_TEXT, "cancel_button");
    message_label_ = new QLabel(TERMS_EDITOR_HINT);
    message_label_->setObjectName(QStringLiteral("terms_message_label"));
    message_label_->setWordWrap(true);
    message_label_->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_row_button_);
    buttons->addWidget(remove_row_button_);
    buttons->addWidget(open_in_editor_button_);
    buttons->addStretch();
    buttons->addWidget(save_button_);
    buttons->addWidget(cancel_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_label_);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(add_row_button_, &QPushButton::clicked, this, [this] {
        add_row();
        table_->setCurrentCell(table_->rowCount() - 1, 0);
        table_->editItem(table_->item(table_->rowCount() - 1, 0));
    });
    connect(remove_row_button_, &QPushButton::clicked, this, [this] { remove_selected_rows(); });
    connect(open_in_editor_button_, &QPushButton::clicked, this,
            [this] { open_in_system_editor(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

    const CustomTerms terms = read_custom_terms(path_);
    if (terms.malformed()) {
        refuse(terms_file_problem_text(terms.problem));
        return;
    }
    loaded_rows_ = terms.rows;
    for (const CustomTermRow& row : loaded_rows_) {
        add_row(row.key, row.terms.join(TERMS_SEPARATOR));
    }
}

void TermsEditorDialog::refuse(const QString& problem) {
    refused_ = true;
    problem_ = problem;
    table_->setEnabled(false);
    add_row_button_->setEnabled(false);
    remove_row_button_->setEnabled(false);
    save_button_->setEnabled(false);
    show_message(terms_file_refused_text(QDir::toNativeSeparators(path_), problem));
}

void TermsEditorDialog::show_message(const QString& text) { message_label_->setText(text); }

void TermsEditorDialog::add_row(const QString& key, const QString& terms) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(key));
    table_->setItem(row, 1, new QTableWidgetItem(terms));
}

void TermsEditorDialog::remove_selected_rows() {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    if (rows.isEmpty() && table_->currentRow() >= 0) rows.append(table_->currentRow());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) table_->removeRow(row);
}

QStringList TermsEditorDialog::split_terms(const QString& cell) {
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\n]"));
    QStringList terms;
    for (const QString& part : cell.split(separators)) {
        if (!custom_term_form(part).isEmpty()) terms.append(part);
    }
    return terms;
}

bool TermsEditorDialog::table_rows(std::vector<CustomTermRow>& rows) {
    rows.clear();
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem* key_item = table_->item(r, 0);
        const QTableWidgetItem* terms_item = table_->item(r, 1);
        const QString key = key_item == nullptr ? QString() : key_item->text();
        const QStringList terms =
            split_terms(terms_item == nullptr ? QString() : terms_item->text());
        if (custom_term_form(key).isEmpty()) {
            if (terms.isEmpty()) continue;  // an empty row is nothing
            show_message(terms_row_without_key_text(r + 1));
            table_->setCurrentCell(r, 0);
            return false;
        }
        // A key without terms has no row, as in the file.
        add_custom_terms(rows, key, terms);
    }
    return true;
}

bool TermsEditorDialog::save() {
    if (refused_) return false;
    std::vector<CustomTermRow> edited;
    if (!table_rows(edited)) return false;
    try {
        ensure_dir(QFileInfo(path_).absolutePath());
        // Read, change and write under the file's lock, as `tembrio-cli terms` does.
        const SettingsFileLock lock(path_);
        const CustomTerms now = read_custom_terms(path_);
        if (now.malformed()) {
            problem_ = terms_file_problem_text(now.problem);
            show_message(terms_file_refused_text(QDir::toNativeSeparators(path_), problem_));
            return false;
        }
        std::vector<CustomTermRow> rows = edited;
        if (!same_rows(now.rows, loaded_rows_)) {
            // Changed by someone else since the editor opened: the user's changes go onto the
            // file as it is now, so neither edit is lost.
            rows = now.rows;
            for (const CustomTermRow& before : loaded_rows_) {
                const CustomTermRow* after = find_row(edited, before.key);
                QStringList removed;
                for (const QString& term : before.terms) {
                    if (after == nullptr || !after->terms.contains(term)) removed.append(term);
                }
                if (!removed.isEmpty()) remove_custom_terms(rows, before.key, removed);
            }
            for (const CustomTermRow& after : edited) {
                const CustomTermRow* before = find_row(loaded_rows_, after.key);
                QStringList added;
                for (const QString& term : after.terms) {
                    if (before == nullptr || !before->terms.contains(term)) added.append(term);
                }
                add_custom_terms(rows, after.key, added);
            }
        }
        write_custom_terms(lock, rows);
        saved_rows_ = rows;
    } catch (const std::exception& error) {
        show_message(TERMS_SAVE_FAILED_PREFIX + failure_text(error));
        return false;
    }
    accept();
    return true;
}

void TermsEditorDialog::open_in_system_editor() {
    try {
        // An existing file, malformed or not, is opened as it is.
        ensure_custom_terms_file(path_);
    } catch (const std::exception& error) {
        open_in_editor_failed_ = true;
        show_message(TERMS_CREATE_FAILED_PREFIX + failure_text(error));
        return;
    }
    if (!dialogs_.open_in_editor(path_)) {
        open_in_editor_failed_ = true;
        show_message(terms_open_failed_text(QDir::toNativeSeparators(path_)));
        return;
    }
    opened_in_editor_ = true;
    // The system's editor now owns the file: the table would overwrite its changes.
    reject();
}

}  // namespace tembrio
