#include "kontakt/kontakt_launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "kontakt/kontakt_locator.h"

namespace tembrio {

StartResult start_detached(const QString& program, const QString& argument,
                           const QString& working_folder) {
    const QFileInfo info(program);
    QProcess process;
    process.setProgram(info.isRelative() ? info.absoluteFilePath() : program);
    process.setArguments(QStringList{argument});
    if (!working_folder.isEmpty()) process.setWorkingDirectory(working_folder);
    qint64 pid = 0;
    StartResult result;
    result.started = process.startDetached(&pid);
    if (!result.started) result.error = process.errorString();
    return result;
}

LoadReport load_into_kontakt(const QString& path, const QString& source_text,
                             const ExecutableFinder& find_executable,
                             const ProcessStarter& start_process, PathStyle style) {
    LoadReport report;
    report.source_text = source_text;
    if (!names_existing_file(path)) {
        report.outcome = LoadOutcome::instrument_missing;
        return report;
    }

    report.executable = find_executable();
    if (report.executable.isEmpty()) {
        report.outcome = LoadOutcome::no_executable;
        return report;
    }

    // Kontakt gets the path as Windows writes it, not the scan's mix of "/" and "\".
    const StartResult started = start_process(report.executable, native_path(path, style));
    if (!started.started) {
        report.outcome = LoadOutcome::start_failed;
        report.start_error = started.error;
        return report;
    }

    report.outcome = LoadOutcome::sent;
    return report;
}

LoadReport load_into_kontakt(const QString& path, const QString& source_text) {
    const QString folder = QFileInfo(path).absolutePath();
    return load_into_kontakt(
        path, source_text, [] { return find_kontakt_executable(); },
        [&folder](const QString& program, const QString& argument) {
            return start_detached(program, argument, folder);
        });
}

}  // namespace tembrio
