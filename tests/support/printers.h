#pragma once

// Readable GoogleTest output for Qt texts and index rows (found by argument-dependent lookup).

#include <QString>
#include <ostream>

#include "index/sound_entry.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {

inline void PrintTo(const SoundEntry& e, std::ostream* os) {
    *os << "{" << e.name.toStdString() << ", " << e.path.toStdString() << ", "
        << e.library.toStdString() << "}";
}

}  // namespace tembrio
