/*
 * Loads the user's search terms together with a readable text for a malformed file, and keeps the
 * last loaded dictionary for as long as the file's stamp stays equal.
 */
#include "usecases/search_dictionary.h"

#include <QFileInfo>

#include "messages/settings_messages.h"

namespace tembrio {

SearchDictionary load_search_dictionary(const QString& path) {
    SearchDictionary dictionary = read_search_dictionary(path);
    if (dictionary.problem) {
        dictionary.problem_text = custom_terms_problem_text(
            dictionary.problem_path, terms_file_problem_text(*dictionary.problem));
    }
    return dictionary;
}

SearchDictionaryCache::Stamp SearchDictionaryCache::stamp_of(const QString& path) {
    const QFileInfo info(path);
    Stamp stamp;
    stamp.path = path;
    stamp.exists = info.exists();
    if (stamp.exists) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
        stamp.changed = info.metadataChangeTime();
    }
    return stamp;
}

SearchDictionary SearchDictionaryCache::get(const QString& path) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // The stamp is taken before the read: if the file changes during it, the older stamp no longer
    // matches and the next call reads again.
    Stamp stamp = stamp_of(path);
    if (stamp_ && *stamp_ == stamp) return last_;
    if (on_read) on_read();
    last_ = load_search_dictionary(path);
    stamp_ = std::move(stamp);
    return last_;
}

}  // namespace tembrio
