// The metadata phase of a scan through the real window: it follows the replacement of the
// index, reports in the status line, is cancelled by the scan button without losing what it
// read, counts the files it could not read, and the details of a hit show what its file says.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "app/result_tree_widget.h"
#include "app/scan_folder_pane.h"
#include "app/scan_runner.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "messages/metadata_messages.h"
#include "index/metadata_store.h"
#include "messages/messages.h"
#include "search/scoring.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/lock_holder.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using tembrio::test::parts;

namespace {

namespace fx = fixtures;

// Releases a held worker however the test ends, so no window waits for it forever.
struct Gate {
    QSemaphore semaphore;
    std::atomic<bool> holding{false};
    void hold_once() {
        if (!holding.exchange(true)) semaphore.acquire();
    }
    void open() { semaphore.release(1000); }
    ~Gate() { open(); }
};

fx::SoundInfo erhu_info() {
    return {QStringLiteral("Erhu Solo"), QStringLiteral("Li Wei"), QStringLiteral("Acme Audio"),
            QStringLiteral("A bowed instrument"), {QStringLiteral("Strings")},
            {QStringLiteral("Bowed"), QStringLiteral("Warm")}, {}};
}

ScoredResult hit_at(const QString& path, const QString& name) {
    ScoredResult r;
    r.name = name;
    r.path = path;
    r.library = QStringLiteral("China");
    r.score = 10;
    r.bucket = Bucket::precise;
    return r;
}

std::vector<QString> stored_paths() {
    std::vector<QString> paths;
    for (const StoredMetadata& row : read_metadata_rows(DB)) paths.push_back(row.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

class MetadataWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tree_;
    std::unique_ptr<Gate> gate_;  // outlives the window
    std::unique_ptr<Tembrio> window_;
    test::FakeDialogs* dialogs_ = nullptr;

    QString at(const QString& relative) const { return tree_->filePath(relative); }

    // `relative` below the library, with `bytes`; the path the scan stores for it.
    QString instrument(const QString& relative, const QByteArray& bytes) const {
        // The scan joins what lies below the scan folder with the system's separator.
        const QString path = at(QStringLiteral("Libraries")) + QDir::separator() +
                             QDir::toNativeSeparators(relative);
        if (!test::write_bytes(path, bytes)) return {};
        return path;
    }

    void list_library() {
        ensure_app_dir();
        write_scan_folders(PATH_FILE, {at(QStringLiteral("Libraries"))});
    }

    void make_window() {
        window_ = std::make_unique<Tembrio>();
        auto fake = std::make_unique<test::FakeDialogs>();
        dialogs_ = fake.get();
        window_->set_dialogs(std::move(fake));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
    }

    void scan_and_wait() {
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
    }

private Q_SLOTS:
    void init() {
        tree_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tree_->isValid());
        QVERIFY(QDir(APP_DIR).removeRecursively());
        gate_ = std::make_unique<Gate>();
    }

    void cleanup() {
        if (gate_) gate_->open();
        window_.reset();
        gate_.reset();
        tree_.reset();
    }

    // The index is replaced first, then the sound info is read, the previews analysed and the
    // search index file written: each phase's line shows in both labels in turn, the bar runs
    // and the scan button still cancels; the final texts (those of a scan, with nothing added
    // when every file could be read) and the button come back only after the last phase. A
    // rescan, with no file changed, shows the metadata phase too.
    void a_scan_reads_sound_info_after_the_replacement() {
        const QString erhu = instrument(QStringLiteral("China/Erhu.nki"),
                                        fx::container(erhu_info()).bytes);
        const QString plain = instrument(QStringLiteral("China/Plain.nki"), QByteArray());
        QVERIFY(!erhu.isEmpty() && !plain.isEmpty());
        list_library();
        make_window();

        QStringList events;
        auto shown = [&] {
            return QStringLiteral("%1 | %2 | %3 | %4")
                .arg(parts(window_).scan_status_label->text(), parts(window_).status_label->text(),
                     parts(window_).scan_button->text(),
                     window_->scan_folder_pane().scan_progress_bar()->isVisible()
                         ? QStringLiteral("bar")
                         : QStringLiteral("no bar"));
        };
        connect(&window_->scan_folder_pane(), &ScanFolderPane::index_replaced, this,
                [&] { events << QStringLiteral("replaced %1").arg(read_sounds(DB).size()); });
        connect(&window_->scan_folder_pane(), &ScanFolderPane::phase_shown, this,
                [&] { events << shown(); });
        connect(window_.get(), &Tembrio::scan_finished, this,
                [&] { events << QStringLiteral("finished ") + shown(); });
        const QStringList phases{
            QStringLiteral("状态：正在写入索引，共 2 个音色 | 正在写入索引，共 2 个音色 | 取消扫描 | bar"),
            QStringLiteral("状态：正在读取音色信息… | 正在读取音色信息… | 取消扫描 | bar"),
            QStringLiteral("replaced 2"),
            QStringLiteral("状态：正在分析试听音频… | 正在分析试听音频… | 取消扫描 | bar"),
            QStringLiteral("状态：正在写入搜索索引文件… | 正在写入搜索索引文件… | 取消扫描 | bar"),
            QStringLiteral("finished 状态：扫描完成，共写入 2 个音色 | "
                           "扫描完成，共写入 2 个 .nki 文件 | 扫描音色 | no bar")};
        scan_and_wait();
        QCOMPARE(events, phases);
        events.clear();
        scan_and_wait();
        QCOMPARE(events, phases);

        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 2 个音色"));
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("扫描完成，共写入 2 个 .nki 文件"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("扫描音色"));
        QVERIFY(dialogs_->shown.empty());

        // Only the file with sound info has a row with text.
        const std::vector<StoredMetadata> rows = read_metadata_rows(DB);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].path, erhu);
        QCOMPARE(rows[0].name, QStringLiteral("Erhu Solo"));
        QCOMPARE(rows[0].vendor, QStringLiteral("Acme Audio"));
        QCOMPARE(rows[0].author, QStringLiteral("Li Wei"));
        QCOMPARE(rows[0].attributes, (QStringList{QStringLiteral("Bowed"), QStringLiteral("Warm")}));
    }

    // The details show vendor, author and tags of a hit whose file names them, and nothing
    // more for one that names none or for a header.
    void details_show_vendor_author_and_tags_where_present() {
        const QString erhu = instrument(QStringLiteral("China/Erhu.nki"),
                                        fx::container(erhu_info()).bytes);
        const QString plain = instrument(QStringLiteral("China/Plain.nki"), QByteArray());
        list_library();
        make_window();
        scan_and_wait();

        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            window_->result_pane().show_results(
                {hit_at(erhu, QStringLiteral("Erhu")), hit_at(plain, QStringLiteral("Plain"))}, {});
        }));
        QTreeWidget* tree = parts(window_).result_tree_widget;
        QLabel* details = parts(window_).result_metadata_label;
        const QString expected = QStringLiteral("厂商：Acme Audio　作者：Li Wei　标签：Strings、Bowed、Warm");

        tree->setCurrentItem(find_result_item(tree, erhu));
        QCOMPARE(details->text(), expected);
        QVERIFY(details->isVisible());
        QCOMPARE(parts(window_).result_path_box->text(), native_path(erhu));

        tree->setCurrentItem(find_result_item(tree, plain));
        QCOMPARE(details->text(), QString());
        QVERIFY(!details->isVisible());
        QCOMPARE(parts(window_).result_name_box->text(), QStringLiteral("Plain"));

        tree->setCurrentItem(find_result_item(tree, erhu));
        QVERIFY(details->isVisible());
        tree->setCurrentItem(tree->topLevelItem(0));  // a header
        QVERIFY(!details->isVisible());

        // Switching the view keeps the current hit's line.
        tree->setCurrentItem(find_result_item(tree, erhu));
        parts(window_).ranked_view_button->click();
        QCOMPARE(details->text(), expected);
        QVERIFY(details->isVisible());
    }

    // Another program's write lock: a short one (a commit of the metadata phase) is waited out,
    // a long one says so in the details and the line follows once the lock is gone; the details
    // are never blank because of a lock.
    void details_wait_out_another_programs_lock() {
        const QString erhu = instrument(QStringLiteral("China/Erhu.nki"),
                                        fx::container(erhu_info()).bytes);
        const QString plain = instrument(QStringLiteral("China/Plain.nki"), QByteArray());
        list_library();
        make_window();
        scan_and_wait();
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            window_->result_pane().show_results(
                {hit_at(erhu, QStringLiteral("Erhu")), hit_at(plain, QStringLiteral("Plain"))}, {});
        }));
        QTreeWidget* tree = parts(window_).result_tree_widget;
        QLabel* details = parts(window_).result_metadata_label;
        const QString expected = QStringLiteral("厂商：Acme Audio　作者：Li Wei　标签：Strings、Bowed、Warm");
        {
            test::LockHolder commit(DB, /*hold_ms=*/300);
            QVERIFY2(commit.locked(), qPrintable(commit.error()));
            tree->setCurrentItem(find_result_item(tree, erhu));
            QCOMPARE(details->text(), expected);
            QVERIFY(details->isVisible());
        }
        tree->setCurrentItem(find_result_item(tree, plain));
        {
            test::LockHolder writer(DB);
            QVERIFY2(writer.locked(), qPrintable(writer.error()));
            tree->setCurrentItem(find_result_item(tree, erhu));
            QCOMPARE(details->text(), MSG_METADATA_WAITING_FOR_WRITER);
            QVERIFY(details->isVisible());
        }
        QTRY_COMPARE_WITH_TIMEOUT(details->text(), expected, test::WINDOW_WORK_TIMEOUT_MS);
        // A hit left while locked gets no late line from the retry.
        tree->setCurrentItem(find_result_item(tree, plain));
        {
            test::LockHolder writer(DB);
            QVERIFY(writer.locked());
            tree->setCurrentItem(find_result_item(tree, erhu));
            tree->setCurrentItem(tree->topLevelItem(0));  // a header
        }
        QTest::qWait(500);  // longer than a retry's delay: nothing may come back
        QVERIFY(!details->isVisible());
    }

    // Held after its first file, the phase shows its progress; a search runs meanwhile over the
    // new rows, and the scan button (still "取消扫描") stops the phase: what was read stays.
    void the_scan_button_cancels_the_phase_and_what_was_read_stays() {
        std::vector<QString> files;
        for (int i = 0; i < 5; ++i) {
            fx::SoundInfo info = erhu_info();
            info.name = QStringLiteral("Erhu %1").arg(i);
            files.push_back(instrument(QStringLiteral("China/Erhu %1.nki").arg(i),
                                       fx::container(info).bytes));
            QVERIFY(!files.back().isEmpty());
        }
        list_library();
        make_window();
        window_->scan_runner().set_metadata_hook(
            [gate = gate_.get()](const MetadataProgress&) { gate->hold_once(); });

        QSignalSpy progressed(&window_->scan_folder_pane(), &ScanFolderPane::metadata_progressed);
        QSignalSpy finished(window_.get(), &Tembrio::scan_finished);
        parts(window_).scan_button->click();
        QVERIFY(progressed.count() > 0 || progressed.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("正在读取音色信息：1/5"));
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：正在读取音色信息：1/5"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("取消扫描"));
        // The phase's total is known: the bar counts.
        const QProgressBar* bar = window_->scan_folder_pane().scan_progress_bar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 5);
        QCOMPARE(bar->value(), 1);
        QVERIFY(!parts(window_).add_path_button->isEnabled());
        QVERIFY(window_->scan_running());
        QCOMPARE(finished.count(), 0);

        // The new rows are searchable while the phase is held.
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished,
                                   [&] { window_->search_pane().search_sound(QStringLiteral("erhu")); }));
        QCOMPARE(parts(window_).status_label->text().left(5), QStringLiteral("搜索完成："));
        QVERIFY(find_result_item(parts(window_).result_tree_widget, files[0]) != nullptr);

        parts(window_).scan_button->click();  // cancel
        gate_->open();
        QVERIFY(finished.count() == 1 || finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(window_).status_label->text(), MSG_METADATA_CANCELLED);
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("读取音色信息已取消，已读取的音色信息已保存"));
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 5 个音色"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("扫描音色"));
        QVERIFY(!bar->isVisible());
        QVERIFY(parts(window_).add_path_button->isEnabled());
        QCOMPARE(read_sounds(DB).size(), std::size_t(5));
        // The one file read before the cancel (the walk's order decides which).
        const std::vector<QString> kept = stored_paths();
        QCOMPARE(kept.size(), std::size_t(1));
        QVERIFY(std::find(files.begin(), files.end(), kept[0]) != files.end());

        // The next scan reads the rest.
        window_->scan_runner().set_metadata_hook({});
        scan_and_wait();
        std::vector<QString> all = files;
        std::sort(all.begin(), all.end());
        QCOMPARE(stored_paths(), all);
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("扫描完成，共写入 5 个 .nki 文件"));
    }

    // Files that cannot be opened when the phase comes to them are skipped and counted in the
    // final sentence; the others are read.
    void files_that_cannot_be_read_are_counted_in_the_final_text() {
        std::vector<QString> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back(instrument(QStringLiteral("China/Erhu %1.nki").arg(i),
                                       fx::container(erhu_info()).bytes));
        }
        list_library();
        make_window();
        // Once the first file is read, all go away: the other two cannot be opened.
        window_->scan_runner().set_metadata_hook([files](const MetadataProgress& progress) {
            if (progress.done != 1) return;
            for (const QString& file : files) QFile::remove(file);
        });
        QPushButton* skipped_button = window_->scan_folder_pane().skipped_files_button();
        QVERIFY(!skipped_button->isVisible());
        scan_and_wait();
        const std::vector<StoredMetadata> read = read_metadata_rows(DB);
        QCOMPARE(read.size(), std::size_t(1));
        QStringList skipped;  // in the order the phase came to them, the order of the walk
        for (const SoundEntry& row : read_sounds(DB)) {
            if (row.path != read.front().path) skipped.append(native_path(row.path));
        }
        QCOMPARE(skipped.size(), 2);
        // Both are named in the status line, and listed whole in the details box.
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("扫描完成，共写入 3 个 .nki 文件。另有 2 个文件无法读取音色信息：") +
                     skipped.join(QStringLiteral("、")));
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 3 个音色"));
        QVERIFY(skipped_button->isVisible());
        QString listed;
        dialogs_->on_dialog = [&](QDialog* dialog) {
            listed = dialog->findChild<QPlainTextEdit*>(QStringLiteral("skipped_files_list"))
                         ->toPlainText();
            dialog->reject();
        };
        skipped_button->click();
        QCOMPARE(listed, skipped.join(u'\n'));
        QCOMPARE(dialogs_->shown.back().title, SKIPPED_FILES_TITLE);

        // A scan that reads every file takes the button away.
        window_->scan_runner().set_metadata_hook({});
        for (const QString& file : files) {
            QVERIFY(QFile(file).open(QIODevice::WriteOnly));  // back, empty: nothing to read
        }
        scan_and_wait();
        QVERIFY(!skipped_button->isVisible());
    }

    // Beyond three, the status line names the first three and says there are more; the box
    // lists every one.
    void many_skipped_files_are_named_in_part_and_listed_whole() {
        std::vector<QString> files;
        for (int i = 0; i < 6; ++i) {
            files.push_back(instrument(QStringLiteral("China/Erhu %1.nki").arg(i),
                                       fx::container(erhu_info()).bytes));
        }
        list_library();
        make_window();
        window_->scan_runner().set_metadata_hook([files](const MetadataProgress& progress) {
            if (progress.done != 1) return;
            for (const QString& file : files) QFile::remove(file);
        });
        scan_and_wait();
        const QString status = parts(window_).status_label->text();
        QVERIFY2(status.startsWith(QStringLiteral(
                     "扫描完成，共写入 6 个 .nki 文件。另有 5 个文件无法读取音色信息：")),
                 qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral(" 等")), qPrintable(status));
        QCOMPARE(status.count(QStringLiteral("、")), 2);
        QString listed;
        dialogs_->on_dialog = [&](QDialog* dialog) {
            listed = dialog->findChild<QPlainTextEdit*>(QStringLiteral("skipped_files_list"))
                         ->toPlainText();
        };
        window_->scan_folder_pane().skipped_files_button()->click();
        QCOMPARE(listed.split(u'\n').size(), 5);
    }

    // Closing the window stops the phase as the scan button does.
    void closing_the_window_stops_the_phase() {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!instrument(QStringLiteral("China/Erhu %1.nki").arg(i),
                                fx::container(erhu_info()).bytes)
                         .isEmpty());
        }
        list_library();
        make_window();
        window_->scan_runner().set_metadata_hook(
            [gate = gate_.get()](const MetadataProgress&) { gate->hold_once(); });
        QSignalSpy progressed(&window_->scan_folder_pane(), &ScanFolderPane::metadata_progressed);
        QSignalSpy finished(window_.get(), &Tembrio::scan_finished);
        parts(window_).scan_button->click();
        QVERIFY(progressed.count() > 0 || progressed.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QVERIFY(window_->close());
        gate_->open();
        QVERIFY(finished.count() == 1 || finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(window_).status_label->text(), MSG_METADATA_CANCELLED);
        QCOMPARE(read_metadata_rows(DB).size(), std::size_t(1));
        QCOMPARE(read_sounds(DB).size(), std::size_t(3));
    }

    // A phase that cannot write its tables is reported after its prefix; the new rows stay.
    void a_failed_phase_is_reported_and_the_index_stays() {
        instrument(QStringLiteral("China/Erhu.nki"), fx::container(erhu_info()).bytes);
        list_library();
        make_window();
        // A table of that name the phase cannot write to.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(DB.toUtf8().constData(), &db), SQLITE_OK);
        // The window reads the index into memory after start: the change waits for that read.
        sqlite3_busy_timeout(db, test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE instrument_metadata (x)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        scan_and_wait();
        const QString status = parts(window_).status_label->text();
        QVERIFY2(status.startsWith(METADATA_FAILED_PREFIX) &&
                     status.size() > METADATA_FAILED_PREFIX.size(),
                 qPrintable(status));
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 1 个音色"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("扫描音色"));
        QCOMPARE(read_sounds(DB).size(), std::size_t(1));
    }
};

QTEST_MAIN(MetadataWindowTest)
#include "metadata_window_test.moc"
