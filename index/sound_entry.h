#pragma once

#include <QString>

namespace tembrio {

// One indexed instrument: one row of table `sounds`.
struct SoundEntry {
    QString name;     // file name without its .nki suffix
    QString path;     // full path as the scan built it
    QString library;  // library name; a null QString when the row holds NULL

    friend bool operator==(const SoundEntry&, const SoundEntry&) = default;
};

}  // namespace tembrio
