#include "app/pane_context.h"
#include "messages/failure_texts.h"

#include <QLabel>
#include <QtGlobal>

namespace tembrio {

void PaneContext::show_status(const QString& text) const { status_label_->setText(text); }

QString PaneContext::status_text() const { return status_label_->text(); }

void PaneContext::report_failure(const QString& prefix, const std::exception& error) const {
    const QString reason = failure_text(error);
    qWarning("%s%s", qUtf8Printable(prefix), qUtf8Printable(reason));
    status_label_->setText(prefix + reason);
}

void PaneContext::show_report(const QString& status, ExitClass exit_class,
                              const QString& reason) const {
    if (is_failure(exit_class)) {
        qWarning("%s", qUtf8Printable(reason.isEmpty() ? status : reason));
    }
    status_label_->setText(status);
}

}  // namespace tembrio
