#pragma once

#include <QObject>

class QSplitter;
class QTreeWidget;

namespace tembrio {

// Keeps RESULT_ROWS rows of the result tree in view while the window is low (a 1024 x 600
// screen): whenever the vertical splitter changes size, the pane below the trees (the scan
// folders) gives up its height down to its minimum before the trees lose any. A window tall
// enough keeps the sizes the user chose. Owned by the splitter it watches.
class ResultRowsRoom : public QObject {
public:
    static constexpr int RESULT_ROWS = 10;

    ResultRowsRoom(QSplitter* splitter, QTreeWidget* result_tree);

    // The height the upper pane needs for RESULT_ROWS rows of the tree as it is drawn now.
    int wanted_upper_height() const;
    // Moves the room now (also run after every resize of the splitter).
    void give_room();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSplitter* splitter_;
    QTreeWidget* result_tree_;
    bool queued_ = false;
};

}  // namespace tembrio
