#pragma once

#include <QObject>
#include <QString>

#include "app/pane_context.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tembrio {

// The detail rows under the result tree: the name and the path of the current hit with their
// copy buttons, and under them a line with the vendor, author and tags its file names (hidden
// when it names none). The frame places its rows.
class ResultDetails : public QObject {
    Q_OBJECT

public:
    ResultDetails(const PaneContext& context, QObject* parent);

    // Shows a hit (its stored metadata looked up in the index by its path); an empty path
    // clears the rows.
    void show_hit(const QString& name, const QString& path);
    void clear();
    void copy_name();
    void copy_path();

    // What the rows show, so a tree rebuilt in place can put it back as it was.
    struct Shown {
        QString name;
        QString path;
        QString metadata;
    };
    Shown shown() const;
    void restore(const Shown& shown);

    QHBoxLayout* name_row() const { return name_row_; }
    QLineEdit* result_name_box() const { return result_name_box_; }
    QPushButton* copy_name_button() const { return copy_name_button_; }
    QHBoxLayout* path_row() const { return path_row_; }
    QLineEdit* result_path_box() const { return result_path_box_; }
    QPushButton* copy_path_button() const { return copy_path_button_; }
    QLabel* result_metadata_label() const { return result_metadata_label_; }

private:
    void show_metadata(const QString& path);

    PaneContext context_;
    QHBoxLayout* name_row_ = nullptr;
    QLineEdit* result_name_box_ = nullptr;
    QPushButton* copy_name_button_ = nullptr;
    QHBoxLayout* path_row_ = nullptr;
    QLineEdit* result_path_box_ = nullptr;
    QPushButton* copy_path_button_ = nullptr;
    QLabel* result_metadata_label_ = nullptr;
    // The stored path the details line is for (empty for none).
    QString metadata_path_;
};

}  // namespace tembrio
