#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace tembrio::test {

void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString source_dir() { return qEnvironmentVariable("TEMBRIO_SOURCE_DIR"); }

ProcessRun run_program(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env, const QString& working_folder) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (!working_folder.isEmpty()) process.setWorkingDirectory(working_folder);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString()
                      << " did not finish: " << process.errorString().toStdString();
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString cli_program() { return QCoreApplication::applicationDirPath() + "/tembrio-cli"; }

}  // namespace tembrio::test
