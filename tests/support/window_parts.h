#pragma once

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/result_pane.h"
#include "app/scan_folder_pane.h"
#include "app/search_pane.h"
#include "app/setup_pane.h"

namespace tembrio::test {

// The main window's widgets and layouts, found by their objectName (the name each has in the
// window's code), wherever the pane that owns them placed them.
struct WindowParts {
    QVBoxLayout* layout;
    QLineEdit* search_box;
    QPushButton* search_button;
    QSplitter* splitter;
    QWidget* top_widget;
    QHBoxLayout* top_layout;
    QSplitter* top_splitter;
    QTreeWidget* nav_tree_widget;
    QTreeWidget* result_tree_widget;
    QWidget* path_container;
    QVBoxLayout* path_layout;
    QListWidget* path_list;
    QHBoxLayout* path_button_row;
    QPushButton* add_path_button;
    QPushButton* remove_path_button;
    QPushButton* scan_button;
    QLabel* scan_status_label;
    QHBoxLayout* action_row;
    QPushButton* open_button;
    QPushButton* set_kontakt_button;
    QPushButton* custom_terms_button;
    QPushButton* expand_all_button;
    QPushButton* collapse_all_button;
    QPushButton* ranked_view_button;
    QPushButton* prehear_button;
    QPushButton* about_button;
    QPushButton* instant_search_button;
    QHBoxLayout* name_row;
    QLineEdit* result_name_box;
    QPushButton* copy_name_button;
    QHBoxLayout* path_row;
    QLineEdit* result_path_box;
    QPushButton* copy_path_button;
    QLabel* result_metadata_label;
    QLabel* status_label;
};

// The one object of type T named `name` below `window`; a window without it ends the test
// program, naming what is missing.
template <typename T>
T* window_part(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        std::fprintf(stderr, "the window has no %s\n", name);
        std::abort();
    }
    return found;
}

inline WindowParts parts(const QWidget& w) {
#define TEMBRIO_PART(type, name) window_part<type>(w, #name)
    return WindowParts{
        TEMBRIO_PART(QVBoxLayout, layout),
        TEMBRIO_PART(QLineEdit, search_box),
        TEMBRIO_PART(QPushButton, search_button),
        TEMBRIO_PART(QSplitter, splitter),
        TEMBRIO_PART(QWidget, top_widget),
        TEMBRIO_PART(QHBoxLayout, top_layout),
        TEMBRIO_PART(QSplitter, top_splitter),
        TEMBRIO_PART(QTreeWidget, nav_tree_widget),
        TEMBRIO_PART(QTreeWidget, result_tree_widget),
        TEMBRIO_PART(QWidget, path_container),
        TEMBRIO_PART(QVBoxLayout, path_layout),
        TEMBRIO_PART(QListWidget, path_list),
        TEMBRIO_PART(QHBoxLayout, path_button_row),
        TEMBRIO_PART(QPushButton, add_path_button),
        TEMBRIO_PART(QPushButton, remove_path_button),
        TEMBRIO_PART(QPushButton, scan_button),
        TEMBRIO_PART(QLabel, scan_status_label),
        TEMBRIO_PART(QHBoxLayout, action_row),
        TEMBRIO_PART(QPushButton, open_button),
        TEMBRIO_PART(QPushButton, set_kontakt_button),
        TEMBRIO_PART(QPushButton, custom_terms_button),
        TEMBRIO_PART(QPushButton, expand_all_button),
        TEMBRIO_PART(QPushButton, collapse_all_button),
        TEMBRIO_PART(QPushButton, ranked_view_button),
        TEMBRIO_PART(QPushButton, prehear_button),
        TEMBRIO_PART(QPushButton, about_button),
        TEMBRIO_PART(QPushButton, instant_search_button),
        TEMBRIO_PART(QHBoxLayout, name_row),
        TEMBRIO_PART(QLineEdit, result_name_box),
        TEMBRIO_PART(QPushButton, copy_name_button),
        TEMBRIO_PART(QHBoxLayout, path_row),
        TEMBRIO_PART(QLineEdit, result_path_box),
        TEMBRIO_PART(QPushButton, copy_path_button),
        TEMBRIO_PART(QLabel, result_metadata_label),
        TEMBRIO_PART(QLabel, status_label),
    };
#undef TEMBRIO_PART
}

inline WindowParts parts(const QWidget* w) { return parts(*w); }

template <typename T>
WindowParts parts(const std::unique_ptr<T>& w) {
    return parts(*w);
}

}  // namespace tembrio::test
