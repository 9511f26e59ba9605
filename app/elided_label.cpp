#include "app/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>

namespace tembrio {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The width comes from the layout, never from the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(QStringLiteral("……")) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const { return minimumSizeHint(); }

QString ElidedLabel::one_line() const {
    QString line = text();
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString ElidedLabel::shown_text() const {
    const int width = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(one_line(), Qt::ElideMiddle, qMax(0, width));
}

bool ElidedLabel::elided() const { return shown_text() != one_line(); }

void ElidedLabel::update_tooltip() {
    const QString wanted = elided() ? text() : QString();
    if (toolTip() != wanted) setToolTip(wanted);
}

bool ElidedLabel::event(QEvent* event) {
    // The text may have changed since the last paint: the tooltip follows the present text.
    if (event->type() == QEvent::ToolTip) update_tooltip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    update_tooltip();
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_tooltip();
}

}  // namespace tembrio
