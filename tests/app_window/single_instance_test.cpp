// One window per data folder: the lock that makes the first program the only one, the request a
// later one leaves, and the real program started twice on one folder.
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

using tembrio::SingleInstance;

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_second_on_a_folder_asks_the_first_to_show() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SingleInstance first(folder.path());
        QVERIFY(first.is_first());
        QSignalSpy shown(&first, &SingleInstance::show_requested);

        SingleInstance second(folder.path());
        QVERIFY(!second.is_first());
        QVERIFY(second.ask_first_to_show());
        QVERIFY(shown.wait(20 * SingleInstance::REQUEST_POLL_MS));
        QCOMPARE(shown.count(), 1);
        // The request is taken once.
        QTest::qWait(3 * SingleInstance::REQUEST_POLL_MS);
        QCOMPARE(shown.count(), 1);
    }

    void another_data_folder_is_another_instance() {
        QTemporaryDir one;
        QTemporaryDir other;
        SingleInstance first(one.path());
        SingleInstance second(other.path());
        QVERIFY(first.is_first());
        QVERIFY(second.is_first());
    }

    void the_lock_goes_with_the_first() {
        QTemporaryDir folder;
        auto first = std::make_unique<SingleInstance>(folder.path());
        QVERIFY(first->is_first());
        first.reset();
        SingleInstance next(folder.path());
        QVERIFY(next.is_first());
    }

    // A request left behind by a program that ended before it was seen does not raise the
    // next first window.
    void an_old_request_is_not_for_a_new_first() {
        QTemporaryDir folder;
        QFile old(QDir(folder.path()).filePath(QStringLiteral("tembrio-window.show")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        SingleInstance first(folder.path());
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        QTest::qWait(3 * SingleInstance::REQUEST_POLL_MS);
        QCOMPARE(shown.count(), 0);
    }

    void bringing_to_front_restores_a_minimised_window() {
        QWidget window;
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        tembrio::bring_to_front(window);
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
    }

    // The program itself: a second start on the data folder of a running one ends at once with
    // status 0 and leaves its request, which the running one takes.
    void the_program_started_twice_opens_one_window() {
        QTemporaryDir appdata;
        QVERIFY(appdata.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), appdata.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef _WIN32
        const QString program = QCoreApplication::applicationDirPath() + "/tembrio.exe";
#else
        const QString program = QCoreApplication::applicationDirPath() + "/tembrio";
#endif
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        const QString data = QDir(appdata.path()).filePath(QStringLiteral("Tembrio"));
        const QString request = QDir(data).filePath(QStringLiteral("tembrio-window.show"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // The window is up once the scan folder file is written and the lock taken.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(QDir(data).filePath(QStringLiteral("tembrio-window.lock"))) &&
                QFileInfo::exists(QDir(data).filePath(QStringLiteral("scan_paths.json"))),
            30000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        // The running program took the request.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(request), 30000);

        first.kill();
        QVERIFY(first.waitForFinished(30000));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
