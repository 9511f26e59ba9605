#pragma once

// The window benchmarks must not touch the user's data folder: the program runs itself again
// with APPDATA set to a scratch folder that goes when the run ends.
//
//   int main(int argc, char** argv) {
//       if (!tembrio::bench::in_scratch_data_folder()) {
//           return tembrio::bench::run_in_scratch_data_folder(argc, argv);
//       }
//       ...
//   }

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

namespace tembrio::bench {

inline constexpr char scratch_marker[] = "TEMBRIO_BENCH_SCRATCH";

// Whether this process is the run inside the scratch data folder.
inline bool in_scratch_data_folder() { return qEnvironmentVariableIsSet(scratch_marker); }

// Runs this program again in a scratch data folder (offscreen unless QT_QPA_PLATFORM says
// otherwise) and hands back its exit status; a crash or a failed start is EXIT_FAILURE.
inline int run_in_scratch_data_folder(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    if (!scratch.isValid()) return EXIT_FAILURE;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), scratch.path());
    environment.insert(QString::fromLatin1(scratch_marker), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        return EXIT_FAILURE;
    }
    return child.exitCode();
}

}  // namespace tembrio::bench
