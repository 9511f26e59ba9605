#include "settings/keep_aside.h"

#include <QDir>
#include <QFileInfo>

#include "settings/settings_failure.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

// Something stands at `path`, a dangling link included.
bool something_at(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

QString aside_path(const QString& path, const QString& tag, const QDateTime& when) {
    return path + u'.' + tag + u'-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString move_aside(const QString& path, const QString& tag, const QDateTime& when) {
    const QString base = aside_path(path, tag, when);
    QString target = base;
    for (int n = 2; something_at(target); ++n) target = base + u'-' + QString::number(n);
    // QDir::rename renames files and folders alike, and never replaces an existing target.
    if (!QDir().rename(path, target)) {
        throw SettingsError(settings_failure(Failure::Code::not_renamed, {path, target}));
    }
    return target;
}

bool save_would_lose_unreadable(const QString& path, const nlohmann::json& data,
                                ByteOrderMark mark) {
    if (!something_at(path)) return false;
    const std::optional<QByteArray> bytes = read_json_text(path, mark);
    if (!bytes) return true;
    const nlohmann::json value = nlohmann::json::parse(bytes->cbegin(), bytes->cend(), nullptr,
                                                       /*allow_exceptions=*/false,
                                                       /*ignore_comments=*/false);
    if (value.is_discarded()) return true;
    return value.type() != data.type();
}

}  // namespace tembrio
