#include "kontakt/kontakt_locator.h"

#include "common/text_rules.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace tembrio {

namespace {

bool ends_in_separator(const QString& text, QChar separator) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    return last == separator || (separator == QLatin1Char('\\') && last == QLatin1Char('/'));
}

void add_rows(QStringList& candidates, const QString& base, QChar separator) {
    if (base.isEmpty()) return;
    const QString folder = QStringLiteral("Native Instruments");
    const QString version = QStringLiteral("Kontakt 8");
    candidates.append(
        join_path(base, {folder, version, QStringLiteral("Kontakt 8.exe")}, separator));
    candidates.append(join_path(base, {folder, version, QStringLiteral("Kontakt.exe")}, separator));
}

}  // namespace

QString join_path(const QString& base, const QStringList& parts, QChar separator) {
    QString joined = base;
    for (const QString& part : parts) {
        if (!joined.isEmpty() && !ends_in_separator(joined, separator)) joined.append(separator);
        joined.append(part);
    }
    return joined;
}

QStringList default_kontakt_candidates(const QString& program_files,
                                       const QString& program_files_x86, QChar separator) {
    QStringList candidates;
    add_rows(candidates, program_files, separator);
    add_rows(candidates, program_files_x86, separator);
    return candidates;
}

QString find_kontakt_executable(const KontaktSources& sources, QChar separator,
                                const FileTest& is_file) {
    if (!sources.saved.isEmpty()) return sources.saved;

    const QString override_exe = trim_text(sources.override_exe);
    if (!override_exe.isEmpty() && is_file(override_exe)) return override_exe;

    const QStringList candidates =
        default_kontakt_candidates(sources.program_files, sources.program_files_x86, separator);
    for (const QString& candidate : candidates) {
        if (is_file(candidate)) return candidate;
    }
    return QString();
}

bool names_existing_file(const QString& path) {
    // QFileInfo follows symbolic links, so a link to a file counts and a link to a folder does
    // not.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

KontaktSources host_kontakt_sources() {
    KontaktSources sources;
    sources.saved = get_saved_kontakt_executable();
    sources.override_exe = qEnvironmentVariable(KONTAKT_EXE_VARIABLE);
    sources.program_files = qEnvironmentVariable("ProgramFiles");
    sources.program_files_x86 = qEnvironmentVariable("ProgramFiles(x86)");
    return sources;
}

QString find_kontakt_executable() {
    return find_kontakt_executable(host_kontakt_sources(), QDir::separator(), names_existing_file);
}

}  // namespace tembrio
