// The one platform unit of the tests' rerun without access past permissions (Linux only).
#include "tests/support/without_access_override.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace tembrio::test {

namespace {

// Set in the child's environment.
constexpr char CHILD_MARK[] = "TEMBRIO_TEST_WITHOUT_ACCESS_OVERRIDE";

#ifdef __linux__
constexpr int RERUN_WAIT_MS = 120000;
// The child's exit status when it could not drop the capabilities before it started.
constexpr int CANNOT_DROP = 125;

// How many tests the report of a gtest run (its JSON output) names as run to their end without
// a failure.
int passed_tests(const QString& report_path) {
    QFile report(report_path);
    if (!report.open(QIODevice::ReadOnly)) return 0;
    int passed = 0;
    const QJsonObject all = QJsonDocument::fromJson(report.readAll()).object();
    for (const QJsonValue suite : all.value(QStringLiteral("testsuites")).toArray()) {
        for (const QJsonValue test : suite.toObject().value(QStringLiteral("testsuite")).toArray()) {
            const QJsonObject t = test.toObject();
            if (t.value(QStringLiteral("status")).toString() == QStringLiteral("RUN") &&
                t.value(QStringLiteral("result")).toString() == QStringLiteral("COMPLETED") &&
                !t.contains(QStringLiteral("failures"))) {
                ++passed;
            }
        }
    }
    return passed;
}
#endif

}  // namespace

bool runs_without_access_override() { return qEnvironmentVariableIsSet(CHILD_MARK); }

std::optional<RerunOutcome> rerun_current_test_without_access_override() {
#ifndef __linux__
    return std::nullopt;
#else
    if (runs_without_access_override()) return std::nullopt;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir report_dir;
    if (info == nullptr || !report_dir.isValid()) return std::nullopt;
    const QString report = report_dir.filePath(QStringLiteral("report.json"));

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=%1.%2")
                            .arg(QString::fromUtf8(info->test_suite_name()),
                                 QString::fromUtf8(info->name())),
                        QStringLiteral("--gtest_output=json:") + report});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_MARK), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setChildProcessModifier([] {
        // Between fork and exec, system calls only. Gone from the bounding set, the two are not
        // given back to root's program as it starts.
        if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
            _exit(CANNOT_DROP);
        }
    });
    child.start();
    if (!child.waitForStarted()) return std::nullopt;
    if (!child.waitForFinished(RERUN_WAIT_MS)) {
        child.kill();
        child.waitForFinished();
        return RerunOutcome::failed;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == CANNOT_DROP) {
        return std::nullopt;
    }
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        passed_tests(report) == 1;
    return passed ? RerunOutcome::passed : RerunOutcome::failed;
#endif
}

}  // namespace tembrio::test
