#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <memory>

#include "settings/settings.h"
#include "tests/support/files.h"

namespace tembrio::test {

void write_file(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(write_bytes(path, bytes)) << path.toStdString();
}

QByteArray read_file(const QString& path) { return read_bytes(path); }

QString source_dir() { return qEnvironmentVariable("TEMBRIO_SOURCE_DIR"); }

ProcessRun run_program(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env, const QString& working_folder) {
    QProcess process;
#ifdef _WIN32
    // A copy of a program elsewhere finds the DLLs beside the test programs through PATH.
    QProcessEnvironment with_runtime = env;
    with_runtime.insert(QStringLiteral("PATH"),
                        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u';' +
                            env.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(with_runtime);
#else
    process.setProcessEnvironment(env);
#endif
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

TextRun as_text(const ProcessRun& run) {
    return {run.status, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

QString fresh_folder_for_current_test() {
    ensure_app_dir();
    const QString dir =
        APP_DIR + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir(dir).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
    return dir;
}

void run_on_small_stack(const std::function<void()>& work, unsigned stack_bytes) {
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(stack_bytes);
    thread->start();
    const bool ended = thread->wait(QDeadlineTimer(120000));
    ASSERT_TRUE(ended) << "the work on a small stack did not end";
}

}  // namespace tembrio::test
