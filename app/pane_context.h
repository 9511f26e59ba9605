#pragma once

#include <QString>
#include <exception>
#include <memory>

#include "app/dialogs.h"
#include "usecases/exit_class.h"

class QLabel;
class QWidget;

namespace tembrio {

// What every pane of the main window shares: the window (the parent of its boxes), the
// modal-box seam and the status line at the bottom of the window.
class PaneContext {
public:
    PaneContext(QWidget* window, QLabel* status_label, std::unique_ptr<Dialogs>& dialogs)
        : window_(window), status_label_(status_label), dialogs_(dialogs) {}

    QWidget* window() const { return window_; }
    Dialogs& dialogs() const { return *dialogs_; }

    // The status line.
    void show_status(const QString& text) const;
    QString status_text() const;
    // Ends a handler after a core failure: the reason goes to standard error and, after
    // `prefix` (for example "写入索引失败："), to the status line.
    void report_failure(const QString& prefix, const std::exception& error) const;

    // Renders a report's status as every pane does: a failure's reason (or, without one, the
    // status itself) goes to standard error, then the status to the status line.
    void show_report(const QString& status, ExitClass exit_class,
                     const QString& reason = {}) const;

private:
    QWidget* window_;
    QLabel* status_label_;
    std::unique_ptr<Dialogs>& dialogs_;
};

}  // namespace tembrio
