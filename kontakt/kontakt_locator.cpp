#include "kontakt/kontakt_locator.h"

#include "common/path_style.h"
#include "common/text_rules.h"
#include "kontakt/native_instruments_registry.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace tembrio {

namespace {

PathStyle style_of(QChar separator) {
    return separator == QLatin1Char('\\') ? PathStyle::windows : PathStyle::posix;
}

// "<base>\Native Instruments\<folder_name>\<exe_name>" and "...\Kontakt.exe".
void add_folder_rows(QStringList& candidates, const QString& base, const QString& folder_name,
                     const QString& exe_name, QChar separator) {
    if (base.isEmpty()) return;
    const PathStyle style = style_of(separator);
    const QString folder =
        join_path(join_path(base, u"Native Instruments", style), folder_name, style);
    if (exe_name != QLatin1String("Kontakt.exe")) {
        candidates.append(join_path(folder, exe_name, style));
    }
    candidates.append(join_path(folder, u"Kontakt.exe", style));
}

void add_rows(QStringList& candidates, const QString& base, QChar separator) {
    add_folder_rows(candidates, base, QStringLiteral("Kontakt 8"), QStringLiteral("Kontakt 8.exe"),
                    separator);
}

}  // namespace

QStringList registry_kontakt_candidates(const NativeInstrumentsRegistry& registry,
                                        PathStyle style) {
    static const QRegularExpression KONTAKT_KEY(QStringLiteral("^Kontakt(?: ([0-9]{1,4}))?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    struct Install {
        int version;  // 0 for an unnumbered key
        QString number;
        QString folder;
    };
    std::vector<Install> installs;
    for (const QString& key : registry.product_keys()) {
        const QRegularExpressionMatch match = KONTAKT_KEY.match(key);
        if (!match.hasMatch()) continue;
        const QString folder = trim_text(registry.string_value(key, INSTALL_DIR_VALUE));
        if (folder.isEmpty()) continue;
        const QString number = match.captured(1);
        installs.push_back({number.isEmpty() ? 0 : number.toInt(), number, folder});
    }
    std::stable_sort(installs.begin(), installs.end(),
                     [](const Install& a, const Install& b) { return a.version > b.version; });
    QStringList candidates;
    for (const Install& install : installs) {
        if (!install.number.isEmpty()) {
            const QString numbered = QStringLiteral("Kontakt ") + install.number + u".exe";
            candidates.append(join_path(install.folder, numbered, style));
        }
        candidates.append(join_path(install.folder, u"Kontakt.exe", style));
    }
    return candidates;
}

QStringList default_kontakt_candidates(const QString& program_files,
                                       const QString& program_files_x86, QChar separator) {
    QStringList candidates;
    add_rows(candidates, program_files, separator);
    add_rows(candidates, program_files_x86, separator);
    return candidates;
}

QStringList older_kontakt_candidates(const QString& program_files,
                                     const QString& program_files_x86, QChar separator) {
    QStringList candidates;
    for (const int version : {7, 6, 5}) {
        const QString folder = QStringLiteral("Kontakt %1").arg(version);
        const QString exe = QStringLiteral("Kontakt %1.exe").arg(version);
        for (const QString& base : {program_files, program_files_x86}) {
            add_folder_rows(candidates, base, folder, exe, separator);
            if (version == 6) {
                add_folder_rows(candidates, base, QStringLiteral("Kontakt"),
                                QStringLiteral("Kontakt.exe"), separator);
            }
        }
    }
    return candidates;
}

QString find_kontakt_executable(const KontaktSources& sources, QChar separator,
                                const FileTest& is_file) {
    if (!sources.saved.isEmpty()) return sources.saved;

    const QString override_exe = trim_text(sources.override_exe);
    if (!override_exe.isEmpty() && is_file(override_exe)) return override_exe;

    for (const QString& candidate : sources.registry_candidates) {
        if (is_file(candidate)) return candidate;
    }

    const QStringList candidates =
        default_kontakt_candidates(sources.program_files, sources.program_files_x86, separator) +
        older_kontakt_candidates(sources.program_files, sources.program_files_x86, separator);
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
    sources.registry_candidates =
        registry_kontakt_candidates(*open_native_instruments_registry(), host_path_style());
    return sources;
}

QString find_kontakt_executable() {
    return find_kontakt_executable(host_kontakt_sources(), QDir::separator(), names_existing_file);
}

}  // namespace tembrio
