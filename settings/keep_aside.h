#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tembrio {

// "<path>.<tag>-<yyyyMMdd-HHmmss>" for the local time `when`, e.g.
// "sounds.db.damaged-20261221-013600".
QString aside_path(const QString& path, const QString& tag, const QDateTime& when);

// Renames whatever stands at `path` (a file, a folder, a link) to aside_path(); when that name
// is taken, "-2", "-3", ... is appended. Nothing is copied or deleted. Gives the new path; throws
// SettingsError naming both paths when the rename fails.
QString move_aside(const QString& path, const QString& tag,
                   const QDateTime& when = QDateTime::currentDateTime());

// The settings rule for a save that would replace a file nobody could read: something stands at
// `path` but safe_load_json would not give a value of `data`'s type from it (not a regular file,
// no access, not UTF-8, a byte-order mark, invalid JSON, another top-level type). Such a file
// loaded as the caller's default, so replacing it would lose what the user had there.
// Whether a settings file's reader takes a leading UTF-8 byte-order mark as part of the file
// (refused: the file is unreadable) or skips it (accepted, for the hand-edited terms file).
enum class ByteOrderMark { refused, accepted };

bool save_would_lose_unreadable(const QString& path, const nlohmann::json& data,
                                ByteOrderMark mark = ByteOrderMark::refused);

// The tag of a settings file kept that way: "<name>.unreadable-<date-time>".
inline const QString UNREADABLE_TAG = QStringLiteral("unreadable");

}  // namespace tembrio
