#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "settings/favorites_file.h"

namespace tembrio {

// The paths the user has starred, as the result items ask for them when they paint their text
// (a favourite's text starts with FAVORITE_MARK).
class FavoriteMarks {
public:
    void set(const QStringList& favorites) {
        keys_.clear();
        for (const QString& path : favorites) keys_.insert(personal_path_key(path));
    }
    bool contains(const QString& path) const {
        return !keys_.isEmpty() && keys_.contains(personal_path_key(path));
    }

private:
    QSet<QString> keys_;
};

}  // namespace tembrio
