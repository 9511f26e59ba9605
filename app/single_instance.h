#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace tembrio {

// One window per data folder. The first program to start on a folder holds the lock file
// "tembrio-window.lock" there for as long as it runs (a lock left by a program that died is
// taken over); a later one asks it to come to the front instead of opening a window of its own,
// by leaving the request file "tembrio-window.show" beside the lock, which the first looks for
// a few times a second. Files only: it needs no network and works wherever the data folder is
// writable.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How often the first program looks for a request, in milliseconds.
    static constexpr int REQUEST_POLL_MS = 250;

    explicit SingleInstance(const QString& data_folder, QObject* parent = nullptr);

    // Whether this program is the first on its data folder. A lock that cannot be made at all
    // (a folder that is not writable) lets this program run as if it were: one window too many
    // is better than none.
    bool is_first() const { return first_; }

    // Asked of a later program: the first one comes to the front. Gives false when the request
    // could not be left.
    bool ask_first_to_show();

Q_SIGNALS:
    // In the first program: a later one asked for the window.
    void show_requested();

private:
    void look_for_request();

    QLockFile lock_;
    QString request_path_;
    QTimer poll_;
    bool first_ = true;
};

// Shows `window` in front, restored if it was minimised, and gives it the keyboard focus.
void bring_to_front(QWidget& window);

}  // namespace tembrio
