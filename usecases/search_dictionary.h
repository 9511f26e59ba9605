#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "search/custom_dictionary.h"

// The dictionary of a search as the window and tembrio-cli load it: the user's terms read by the
// search library, and the text the status line adds for a malformed file made from its kind.
namespace tembrio {

// Reads the user's terms at `path` and builds the dictionary (read_search_dictionary) with its
// problem text. Never throws; no file gives the built-in table.
SearchDictionary load_search_dictionary(const QString& path);

// load_search_dictionary once per change of the file: the file is looked at on every call and
// read again only when its size, modification or status-change time differ from the last read
// (or it appeared or went away). Calls from several threads at once follow each other, so a
// worker can read and build the dictionary while another waits for it.
class SearchDictionaryCache {
public:
    SearchDictionary get(const QString& path);

    // Runs on the calling thread each time the file is read again, before it is read; for tests
    // that need to know where reading happens.
    std::function<void()> on_read;

private:
    struct Stamp {
        QString path;
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime changed;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stamp_of(const QString& path);

    std::mutex mutex_;
    std::optional<Stamp> stamp_;
    SearchDictionary last_;
};

}  // namespace tembrio
