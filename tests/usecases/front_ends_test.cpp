// Every way a search ends, through tembrio-cli (`search QUERY`, `search --json QUERY`, one line
// of `search -`) and through the window: the same status sentence, the same hints and the same
// exit class (in the window a failure is the one ending that logs its reason). The same for the
// scan, the load into Kontakt and the edits of the scan-folder list.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "app/tembrio_window.h"
#include "cli/cli.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "kontakt/kontakt_locator.h"
#include "messages/messages.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"
#include "usecases/exit_class.h"

using tembrio::test::parts;
using namespace tembrio;

Q_DECLARE_METATYPE(tembrio::ExitClass)

namespace {

// The endings of the scan, the load and the scan-folder edits, each set up the same way before
// tembrio-cli and before the window meet it.
enum class Ending {
    scan_written,
    scan_nothing_found,
    scan_missing_folder_kept,
    scan_locked,
    load_sent,
    load_missing_file,
    load_no_kontakt,
    folder_added,
    folder_already_listed,
    folder_removed,
    folder_not_listed,
};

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

// The status a tembrio-cli run gave: the first line of standard output, or for a failure (a
// lock included) the last line of standard error.
QString cli_status(const QString& out, const QString& err, ExitClass exit_class) {
    const QStringList lines =
        (is_failure(exit_class) ? err : out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    return is_failure(exit_class) ? lines.back() : lines.front();
}

// The folders the scan and folder rows use, below one temporary folder: "Lib" holds one
// instrument, "Empty" none, "Gone" is scanned once and then taken away.
struct Folders {
    QTemporaryDir root;
    QString lib = root.filePath(QStringLiteral("Lib"));
    QString empty = root.filePath(QStringLiteral("Empty"));
    QString gone = root.filePath(QStringLiteral("Gone"));
    QString instrument = root.filePath(QStringLiteral("Lib/Pack/Soft Pad.nki"));
    QString missing_instrument = root.filePath(QStringLiteral("Lib/Pack/Deleted Pad.nki"));
    QString kontakt = root.filePath(test::program_file_name(QStringLiteral("Kontakt")));
    QString kontakt_calls = root.filePath(QStringLiteral("calls"));
};

Folders& folders() {
    static Folders made;
    return made;
}

void list_folders(const QStringList& list) {
    QVERIFY(!write_scan_folders(PATH_FILE, list).has_value());
}

// Sets up the data folder, the files and Kontakt as `ending` needs them.
void prepare(Ending ending) {
    const Folders& f = folders();
    QVERIFY(f.root.isValid());
    QVERIFY(test::write_bytes(f.instrument, "nki"));
    QVERIFY(test::write_bytes(f.empty + QStringLiteral("/readme.txt"), "text"));
    QVERIFY(QDir(f.gone).removeRecursively());
    QFile::remove(f.missing_instrument);
    QFile::remove(DB);
    ensure_database(DB);
    list_folders({});
    switch (ending) {
        case Ending::scan_written:
        case Ending::scan_locked:
            list_folders({f.lib});
            break;
        case Ending::scan_nothing_found:
            list_folders({f.empty});
            break;
        case Ending::scan_missing_folder_kept:
            // Scanned while there, then the drive is gone.
            QVERIFY(test::write_bytes(f.gone + QStringLiteral("/Choir/Alto.nki"), "nki"));
            list_folders({f.gone, f.lib});
            QCOMPARE(test::run_cli_in_process({"scan"}).status, 0);
            QVERIFY(QDir(f.gone).removeRecursively());
            break;
        case Ending::folder_already_listed:
        case Ending::folder_removed:
            list_folders({f.lib, f.empty});
            break;
        case Ending::folder_not_listed:
            list_folders({f.empty});
            break;
        case Ending::load_sent:
        case Ending::load_missing_file:
            QVERIFY(test::write_call_recorder(f.kontakt, f.kontakt_calls));
            break;
        case Ending::load_no_kontakt:
        case Ending::folder_added:
            break;
    }
}

// The load rows find Kontakt only through TEMBRIO_KONTAKT_EXE, set to a fake that records its
// calls (none for a missing Kontakt).
struct KontaktPlace {
    explicit KontaktPlace(Ending ending)
        : exe(KONTAKT_EXE_VARIABLE, ending == Ending::load_no_kontakt
                                        ? std::nullopt
                                        : std::optional<QString>(folders().kontakt)) {
        QFile::remove(KONTAKT_CONFIG_FILE);
    }
    test::ScopedEnv exe;
    test::ScopedEnv program_files{"ProgramFiles", std::nullopt};
    test::ScopedEnv program_files_x86{"ProgramFiles(x86)", std::nullopt};
};

// The write lock another program holds on the index while a scan row runs, for the locked row.
class IndexLock {
public:
    explicit IndexLock(bool take) {
        if (!take) return;
        QCOMPARE(sqlite3_open(DB.toUtf8().constData(), &db_), SQLITE_OK);
        // A writer's lock: readers go on, the scan's replacement waits out its busy timeout.
        QCOMPARE(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~IndexLock() {
        if (db_ == nullptr) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// The tembrio-cli words of `ending`.
QStringList cli_words(Ending ending) {
    const Folders& f = folders();
    switch (ending) {
        case Ending::scan_written:
        case Ending::scan_nothing_found:
        case Ending::scan_missing_folder_kept:
        case Ending::scan_locked:
            return {"scan"};
        case Ending::load_sent:
        case Ending::load_no_kontakt:
            return {"load", f.instrument};
        case Ending::load_missing_file:
            return {"load", f.missing_instrument};
        case Ending::folder_added:
        case Ending::folder_already_listed:
            return {"add-path", f.lib};
        case Ending::folder_removed:
        case Ending::folder_not_listed:
            return {"remove-path", f.lib};
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Ending)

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

    // `status` is the whole status sentence, or with `whole` false its start (the reason of a
    // lock is the database's); either way tembrio-cli and the window give the same sentence.
    void a_scan_a_load_and_a_folder_edit_end_alike_in_both_front_ends_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<ExitClass>("exit_class");
        const Folders& f = folders();
        QTest::newRow("scan written")
            << Ending::scan_written << scan_done_message(1) << true << ExitClass::ok;
        QTest::newRow("scan found nothing")
            << Ending::scan_nothing_found << MSG_NOTHING_FOUND << true << ExitClass::user;
        QTest::newRow("scan keeps a missing folder's rows")
            << Ending::scan_missing_folder_kept
            << scan_done_message(2) + missing_folders_note({f.gone}) << true << ExitClass::ok;
        QTest::newRow("scan on a locked index")
            << Ending::scan_locked << QStringLiteral("写入索引失败：") << false
            << ExitClass::locked;
        QTest::newRow("load sent")
            << Ending::load_sent << QStringLiteral("已发送到 Kontakt：Soft Pad") << true
            << ExitClass::ok;
        QTest::newRow("load of a missing file")
            << Ending::load_missing_file << INSTRUMENT_MISSING_STATUS << true << ExitClass::user;
        QTest::newRow("load without Kontakt")
            << Ending::load_no_kontakt << NO_KONTAKT_STATUS << true << ExitClass::user;
        QTest::newRow("folder added")
            << Ending::folder_added << path_added_message(native_path(f.lib)) << true
            << ExitClass::ok;
        QTest::newRow("folder already listed")
            << Ending::folder_already_listed << MSG_PATH_EXISTS << true << ExitClass::user;
        QTest::newRow("folder removed")
            << Ending::folder_removed << path_removed_message(native_path(f.lib)) << true
            << ExitClass::ok;
        QTest::newRow("folder not listed")
            << Ending::folder_not_listed << FOLDER_NOT_LISTED_PREFIX + native_path(f.lib) << true
            << ExitClass::user;
    }

    void a_scan_a_load_and_a_folder_edit_end_alike_in_both_front_ends() {
        QFETCH(Ending, ending);
        QFETCH(QString, status);
        QFETCH(bool, whole);
        QFETCH(ExitClass, exit_class);
        const Folders& f = folders();
        const KontaktPlace kontakt(ending);

        // tembrio-cli.
        prepare(ending);
        test::TextRun cli;
        {
            const IndexLock lock(ending == Ending::scan_locked);
            cli = test::as_text(test::run_cli_in_process(cli_words(ending)));
        }
        QCOMPARE(cli.status, exit_status(exit_class));
        const QString cli_said = cli_status(cli.out, cli.err, exit_class);
        QVERIFY2(whole ? cli_said == status : cli_said.startsWith(status), qPrintable(cli_said));
        if (is_failure(exit_class)) QCOMPARE(cli.out, QString());

        // The window, started on the same data folder: the same status line; only a failure
        // logs its reason.
        prepare(ending);
        window = std::make_unique<Tembrio>();
        auto dialogs = std::make_unique<test::FakeDialogs>();
        test::FakeDialogs* shown = dialogs.get();
        window->set_dialogs(std::move(dialogs));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), test::WINDOW_WORK_TIMEOUT_MS));
        const IndexLock lock(ending == Ending::scan_locked);
        if (is_failure(exit_class)) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        } else {
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        }
        switch (ending) {
            case Ending::scan_written:
            case Ending::scan_nothing_found:
            case Ending::scan_missing_folder_kept:
            case Ending::scan_locked:
                QVERIFY(test::run_and_wait(window.get(), &Tembrio::scan_finished,
                                           [&] { parts(window).scan_button->click(); }));
                break;
            case Ending::load_sent:
            case Ending::load_missing_file:
            case Ending::load_no_kontakt: {
                // The hit as a search shows it: bucket, library, instrument.
                const QString path = cli_words(ending).back();
                auto* bucket = new QTreeWidgetItem(QStringList{QStringLiteral("精准结果（1）")});
                parts(window).result_tree_widget->addTopLevelItem(bucket);
                auto* library = new QTreeWidgetItem(bucket, QStringList{QStringLiteral("Pack")});
                auto* hit = new QTreeWidgetItem(library, QStringList{sound_name_from_path(path)});
                hit->setData(0, Qt::UserRole, path);
                parts(window).result_tree_widget->setCurrentItem(hit);
                parts(window).open_button->click();
                break;
            }
            case Ending::folder_added:
            case Ending::folder_already_listed:
                shown->next_answers = {f.lib};
                parts(window).add_path_button->click();
                break;
            case Ending::folder_removed:
                parts(window).path_list->setCurrentRow(0);
                parts(window).remove_path_button->click();
                break;
            case Ending::folder_not_listed:
                // The window removes only a row it lists (one another program removed meanwhile
                // counts as removed): it has no such ending.
                return;
        }
        QCOMPARE(parts(window).status_label->text(), cli_said);
    }
};

QTEST_MAIN(FrontEndsTest)
#include "front_ends_test.moc"
