#pragma once

#include "index/sound_entry.h"

#include <QString>

#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tembrio {

// Any failure of the index database (open, statement, lock, missing table).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates table `sounds` and its three indexes if missing.
void ensure_database(const QString& db_path);

// Replaces the whole table by `entries` in one transaction with one prepared insert.
void replace_sounds(const QString& db_path, const std::vector<SoundEntry>& entries);

// Reads every row in insertion order.
std::vector<SoundEntry> read_sounds(const QString& db_path);

// One row as the engine hands it out: UTF-8 bytes, valid only during the callback.
struct SoundRowView {
    std::string_view name;
    std::string_view path;
    std::string_view library;
    bool library_is_null = false;
};

// Streams every row in insertion order without building QStrings; the connection is closed
// when the call returns. Throws DatabaseError; rows already visited stay visited.
void visit_sound_rows(const QString& db_path, const std::function<void(const SoundRowView&)>& visit);

}  // namespace tembrio
