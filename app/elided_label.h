#pragma once

#include <QLabel>
#include <QString>

namespace tembrio {

// A one-line label for texts that come from outside (folders, file names, messages that name
// them): the whole text stays the label's text(), but it is painted shortened in the middle
// ("C:/Libraries/…/Strings.nki") when it does not fit, and then its tooltip holds the whole
// text. Its size hint does not depend on the text, so no text can widen the window.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as painted at the label's present width: the whole text when it fits, with
    // line breaks shown as spaces.
    QString shown_text() const;
    bool elided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString one_line() const;
    void update_tooltip();
};

}  // namespace tembrio
