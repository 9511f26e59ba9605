#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace tembrio {

// Hands the key presses of one widget to a function; those it takes go no further. Owned by
// the widget it watches.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject* watched, std::function<bool(const QKeyEvent&)> on_key)
        : QObject(watched), on_key_(std::move(on_key)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::KeyPress && on_key_(*static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(const QKeyEvent&)> on_key_;
};

// A key pressed without modifiers (the keypad's own flag aside).
inline bool is_plain(const QKeyEvent& key) {
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace tembrio
