// Every way a search ends, through tembrio-cli (`search QUERY`, `search --json QUERY`, one line
// of `search -`) and through the window: the same status sentence, the same hints and the same
// exit class (in the window a failure is the one ending that logs its reason).
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/tembrio_window.h"
#include "cli/cli.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"
#include "usecases/exit_class.h"

using tembrio::test::parts;
using namespace tembrio;

Q_DECLARE_METATYPE(tembrio::ExitClass)

namespace {

enum class IndexState { taiko, empty, damaged };

std::vector<SoundEntry> taiko_index() {
    return {
        {QStringLiteral("Taiko Ensemble"),
         QStringLiteral("D:\\Drums\\Epic Perc\\Taiko Ensemble.nki"), QStringLiteral("Epic Perc")},
        {QStringLiteral("War Drum Hits"), QStringLiteral("D:\\Drums\\Big Hits\\War Drum Hits.nki"),
         QStringLiteral("Big Hits")},
        {QStringLiteral("Piano Soft"), QStringLiteral("D:\\Keys\\Piano Soft.nki"),
         QStringLiteral("Keys")}};
}

void prepare_index(IndexState state) {
    QFile::remove(DB);
    switch (state) {
        case IndexState::taiko:
            ensure_database(DB);
            replace_sounds(DB, taiko_index());
            break;
        case IndexState::empty:
            ensure_database(DB);
            break;
        case IndexState::damaged: {
            // A file that is no database stands where the index should be.
            QFile file(DB);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
            break;
        }
    }
}

// The status a tembrio-cli run gave: the first line of standard output, or for a failure the
// last line of standard error.
QString cli_status(const QString& out, const QString& err, ExitClass exit_class) {
    const QStringList lines =
        (exit_class == ExitClass::failure ? err : out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    return exit_class == ExitClass::failure ? lines.back() : lines.front();
}

}  // namespace

class FrontEndsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;

private Q_SLOTS:
    void init() {
        QFile::remove(DB);
        window = std::make_unique<Tembrio>();
        window->set_dialogs(std::make_unique<test::FakeDialogs>());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), test::WINDOW_WORK_TIMEOUT_MS));
    }

    void cleanup() {
        window.reset();
        QFile::remove(DB);
    }

    void a_search_ends_alike_in_both_front_ends_data() {
        QTest::addColumn<IndexState>("index");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status");
        QTest::addColumn<ExitClass>("exit_class");
        QTest::newRow("results") << IndexState::taiko << QStringLiteral("taiko")
                                 << QStringLiteral("搜索完成：精准结果 1 个，其他结果 1 个。")
                                 << ExitClass::ok;
        // Nothing found: the hints are part of the sentence everywhere.
        QTest::newRow("nothing found")
            << IndexState::taiko << QStringLiteral("古筝")
            << QStringLiteral("搜索完成：精准结果 0 个，其他结果 0 个。") + search_hint_text({})
            << ExitClass::ok;
        QTest::newRow("empty query")
            << IndexState::taiko << QStringLiteral("　 ") << MSG_ENTER_QUERY << ExitClass::user;
        QTest::newRow("empty index")
            << IndexState::empty << QStringLiteral("taiko") << MSG_NO_INDEX << ExitClass::user;
        QTest::newRow("damaged index") << IndexState::damaged << QStringLiteral("taiko")
                                       << MSG_INDEX_DAMAGED << ExitClass::failure;
    }

    void a_search_ends_alike_in_both_front_ends() {
        QFETCH(IndexState, index);
        QFETCH(QString, query);
        QFETCH(QString, status);
        QFETCH(ExitClass, exit_class);
        prepare_index(index);

        // tembrio-cli, plain.
        const test::TextRun plain = test::as_text(test::run_cli_in_process({"search", query}));
        QCOMPARE(plain.status, exit_status(exit_class));
        const QString plain_status = cli_status(plain.out, plain.err, exit_class);
        if (QTest::currentDataTag() == QByteArray("nothing found")) {
            // The hints come from the dictionary: the same ones must follow the counts below.
            QVERIFY2(plain_status.startsWith(status) && plain_status.contains("可以试试："),
                     qPrintable(plain_status));
            status = plain_status;
        }
        QCOMPARE(plain_status, status);
        if (exit_class == ExitClass::failure) QCOMPARE(plain.out, QString());

        // tembrio-cli, JSON: the status member, or for a failure standard error as above.
        const test::TextRun json =
            test::as_text(test::run_cli_in_process({"search", "--json", query}));
        QCOMPARE(json.status, exit_status(exit_class));
        if (exit_class == ExitClass::failure) {
            QCOMPARE(json.out, QString());
            QCOMPARE(cli_status(json.out, json.err, exit_class), status);
        } else {
            const auto document = nlohmann::json::parse(json.out.toStdString());
            QCOMPARE(QString::fromStdString(document["status"].get<std::string>()), status);
        }

        // tembrio-cli, one line of `search -`: a failure ends the answers with its exit status.
        cli::BufferConsole lines;
        lines.in_bytes = query.toUtf8() + '\n';
        const int lines_status = cli::run_cli({"search", "-"}, lines);
        const QString lines_out = QString::fromUtf8(lines.out_bytes);
        if (exit_class == ExitClass::failure) {
            QCOMPARE(lines_status, exit_status(exit_class));
            QCOMPARE(cli_status(lines_out, QString::fromUtf8(lines.err_bytes), exit_class), status);
        } else {
            QCOMPARE(lines_status, 0);  // every line answered
            const auto answer = nlohmann::json::parse(lines.out_bytes.toStdString());
            QCOMPARE(QString::fromStdString(answer["status"].get<std::string>()), status);
        }

        // The window: the same status line; only a failure logs its reason.
        if (exit_class == ExitClass::failure) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        } else {
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        }
        parts(window).search_box->setText(query);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::mouseClick(parts(window).search_button, Qt::LeftButton);
        }));
        QCOMPARE(parts(window).status_label->text(), status);
    }
};

QTEST_MAIN(FrontEndsTest)
#include "front_ends_test.moc"
