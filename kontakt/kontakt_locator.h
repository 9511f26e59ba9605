#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include "common/path_style.h"

#include <functional>

namespace tembrio {

// Name of the environment variable through which the user can point at Kontakt's executable.
inline constexpr char KONTAKT_EXE_VARIABLE[] = "TEMBRIO_KONTAKT_EXE";

// Everything the search for the executable reads, taken from outside at every call. An unset
// variable is the empty text.
struct KontaktSources {
    QString saved;              // the saved setting, already checked to name an existing file
    QString override_exe;       // TEMBRIO_KONTAKT_EXE, raw
    QString program_files;      // ProgramFiles, raw
    QString program_files_x86;  // ProgramFiles(x86), raw
    // Executables in the install folders Native Instruments recorded, newest Kontakt first
    // (registry_kontakt_candidates).
    QStringList registry_candidates;
};

class NativeInstrumentsRegistry;

// The executables the registry names: for every product key "Kontakt" or "Kontakt <number>"
// (letter case aside) with a non-empty InstallDir, "Kontakt <number>.exe" (when numbered) then
// "Kontakt.exe" in that folder; the highest number first, an unnumbered key after the numbered
// ones, keys of one number in the registry's order. Joined with the rule of `style`.
QStringList registry_kontakt_candidates(const NativeInstrumentsRegistry& registry, PathStyle style);

// True when `path` names an existing file (links followed); a folder does not count.
using FileTest = std::function<bool(const QString& path)>;

// The default install places, in order: Kontakt 8.exe then Kontakt.exe below ProgramFiles, then
// the same below ProgramFiles(x86). A base that is empty contributes no rows; a base is used as
// it is, untrimmed.
QStringList default_kontakt_candidates(const QString& program_files,
                                       const QString& program_files_x86, QChar separator);

// Earlier Kontakt versions in their standard folders, looked for after the default candidates:
// Kontakt 7, then 6, then 5, each first below ProgramFiles, then below ProgramFiles(x86), as
// "Kontakt N.exe" then "Kontakt.exe" in "Native Instruments\Kontakt N" (Kontakt 6 also in
// "Native Instruments\Kontakt", where it installs without its number). Empty bases contribute
// no rows.
QStringList older_kontakt_candidates(const QString& program_files,
                                     const QString& program_files_x86, QChar separator);

// The executable to start: the saved setting, then the trimmed override when it names an
// existing file, then the first registry candidate that does, then the first default candidate
// that does, then the first older-version candidate that does; the empty text when none does.
QString find_kontakt_executable(const KontaktSources& sources, QChar separator,
                                const FileTest& is_file);

// The same, reading the saved setting and the process environment of this run, with the host's
// separator and file system.
QString find_kontakt_executable();

// The host's file test used above.
bool names_existing_file(const QString& path);

// The host's sources: the saved setting, the three environment variables and the registry.
KontaktSources host_kontakt_sources();

}  // namespace tembrio
