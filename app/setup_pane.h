#pragma once

#include <QObject>

#include "app/pane_context.h"

class QPushButton;

namespace tembrio {

// The setup buttons of the action row: "设置 Kontakt 路径" (the Kontakt executable, kept in
// the settings), "自定义词条" (the user's own terms, in TermsEditorDialog) and "关于" (the
// version, the data folder and the notices, in AboutDialog). The frame places the buttons.
class SetupPane : public QObject {
    Q_OBJECT

public:
    SetupPane(const PaneContext& context, QObject* parent);

    void set_kontakt_executable();
    // Opens the editor of custom_terms.json (made as {} first), which can hand the file to the
    // system's editor.
    void edit_custom_terms();
    // The "关于" box (AboutDialog): version, what Tembrio is, the data folder, the notices.
    void show_about();

    QPushButton* set_kontakt_button() const { return set_kontakt_button_; }
    QPushButton* custom_terms_button() const { return custom_terms_button_; }
    QPushButton* about_button() const { return about_button_; }

private:
    PaneContext context_;
    QPushButton* set_kontakt_button_ = nullptr;
    QPushButton* custom_terms_button_ = nullptr;
    QPushButton* about_button_ = nullptr;
};

}  // namespace tembrio
