// The remembered window layout: its file form, tolerant reading, and the window restoring and
// saving it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "app/prehear.h"
#include "app/tembrio_window.h"
#include "app/window_layout.h"
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using namespace tembrio;

namespace {

using tembrio::test::read_bytes;
using tembrio::test::write_bytes;

WindowLayout sample_layout() {
    WindowLayout layout;
    layout.geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03geometry\xff", 16);
    layout.splitter_sizes = {500, 300};
    layout.top_splitter_sizes = {420, 900};
    layout.ranked_view = true;
    layout.prehear = true;
    return layout;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ensure_app_dir(); }
    void init() { QFile::remove(window_layout_file()); }
    void cleanup() { QFile::remove(window_layout_file()); }

    void the_file_lies_in_the_data_folder() {
        QCOMPARE(QFileInfo(window_layout_file()).fileName(), QStringLiteral("window_layout.json"));
        QCOMPARE(QFileInfo(window_layout_file()).absolutePath(),
                 QFileInfo(APP_DIR).absoluteFilePath());
    }

    void values_are_written_and_read_back() {
        const WindowLayout layout = sample_layout();
        save_window_layout(window_layout_file(), layout);
        QVERIFY(load_window_layout(window_layout_file()) == layout);
#ifndef Q_OS_WIN
        // Owner only: read and write for the user, nothing for group and others.
        QCOMPARE(QFileInfo(window_layout_file()).permissions() & 0x0FFF,
                 QFile::ReadUser | QFile::WriteUser);
#endif
        QVERIFY(!QFileInfo::exists(window_layout_file() + QStringLiteral(".tmp")));

        // The file form, member by member.
        const nlohmann::json json = layout_to_json(layout);
        QVERIFY(json["splitter"] == nlohmann::json::array({500, 300}));
        QVERIFY(json["top_splitter"] == nlohmann::json::array({420, 900}));
        QVERIFY(json["ranked_view"] == nlohmann::json(true));
        QVERIFY(json["prehear"] == nlohmann::json(true));
        QCOMPARE(
            QByteArray::fromBase64(QByteArray::fromStdString(json["geometry"].get<std::string>())),
            layout.geometry);
    }

    void a_missing_or_broken_file_gives_the_defaults() {
        const WindowLayout defaults;
        QVERIFY(load_window_layout(window_layout_file()) == defaults);
        QVERIFY(!QFileInfo::exists(window_layout_file()));
        for (const QByteArray& text :
             {QByteArray(""), QByteArray("{\"ranked_view\": true"), QByteArray("[true, true]"),
              QByteArray("\xef\xbb\xbf{\"ranked_view\": true}"), QByteArray("\"prehear\""),
              QByteArray("{\"ranked_view\": true} trailing")}) {
            QVERIFY(write_bytes(window_layout_file(), text));
            QVERIFY2(load_window_layout(window_layout_file()) == defaults, text.constData());
        }
    }

    // Nesting no layout needs, a million levels deep beside sound members: read on a small
    // stack (less than a Windows main thread's), it gives the defaults and stays as it is.
    void a_deeply_nested_file_gives_the_defaults_on_a_small_stack() {
        const int levels = 1000000;
        for (const QByteArray& open : {QByteArray("["), QByteArray("{\"a\": ")}) {
            const QByteArray close = open == "[" ? "]" : "}";
            const QByteArray text = "{\"ranked_view\": true, \"splitter\": " +
                                    open.repeated(levels) + "1" + close.repeated(levels) + "}";
            QVERIFY(write_bytes(window_layout_file(), text));
            WindowLayout read = sample_layout();
            std::unique_ptr<QThread> thread(
                QThread::create([&read] { read = load_window_layout(window_layout_file()); }));
            thread->setStackSize(256 * 1024);
            thread->start();
            QVERIFY(thread->wait(QDeadlineTimer(120000)));
            QCOMPARE(read, WindowLayout());
            QCOMPARE(read_bytes(window_layout_file()), text);
        }
    }

    void unsound_members_fall_back_one_by_one() {
        const struct {
            const char* json;
            WindowLayout expected;
        } cases[] = {
            {R"({"ranked_view": "yes", "prehear": 1})", {}},
            {R"({"splitter": [300], "top_splitter": [1, 2, 3]})", {}},
            {R"({"splitter": [-5, 300], "top_splitter": [0, 0]})", {}},
            {R"({"splitter": ["300", 200], "top_splitter": [1.5, 2]})", {}},
            {R"({"splitter": [300, 99999999999]})", {}},
            {R"({"geometry": "not base64!"})", {}},
            {R"({"geometry": 7, "splitter": {"a": 1}})", {}},
            {R"({"splitter": [600, 0], "ranked_view": true, "prehear": "on"})",
             {{}, {600, 0}, {}, true, false}},
            {R"({"top_splitter": [280, 1000], "geometry": "AAEC", "other": 1})",
             {QByteArray("\x00\x01\x02", 3), {}, {280, 1000}, false, false}},
        };
        for (const auto& c : cases) {
            const WindowLayout got = layout_from_json(nlohmann::json::parse(c.json));
            QVERIFY2(got == c.expected, c.json);
        }
    }

    void the_window_starts_as_built_without_a_file_and_writes_nothing() {
        for (const QByteArray& text : {QByteArray(), QByteArray("{broken")}) {
            if (!text.isNull()) QVERIFY(write_bytes(window_layout_file(), text));
            Tembrio w;
            QCOMPARE(w.size(), QSize(1360, 920));
            QVERIFY(!parts(w).ranked_view_button->isChecked());
            QVERIFY(!parts(w).prehear_button->isChecked());
            // Reading leaves the file as it was (or absent).
            QCOMPARE(read_bytes(window_layout_file()), text.isNull() ? QByteArray() : text);
            QCOMPARE(QFileInfo::exists(window_layout_file()), !text.isNull());
        }
    }

    void the_window_saves_at_close_and_restores_at_start() {
        QList<int> sizes;
        QList<int> top_sizes;
        {
            Tembrio w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
            w.resize(1100, 800);
            QApplication::processEvents();
            parts(w).splitter->setSizes({500, 200});
            parts(w).top_splitter->setSizes({400, 600});
            sizes = parts(w).splitter->sizes();
            top_sizes = parts(w).top_splitter->sizes();
            parts(w).ranked_view_button->setChecked(true);
            if (prehear_supported()) parts(w).prehear_button->setChecked(true);
            QVERIFY(w.close());
        }
        const WindowLayout saved = load_window_layout(window_layout_file());
        QCOMPARE(saved.splitter_sizes, sizes);
        QCOMPARE(saved.top_splitter_sizes, top_sizes);
        QVERIFY(saved.ranked_view);
        QCOMPARE(saved.prehear, prehear_supported());
        QVERIFY(!saved.geometry.isEmpty());

        Tembrio again;
        QVERIFY(parts(again).ranked_view_button->isChecked());
        QCOMPARE(parts(again).prehear_button->isChecked(), prehear_supported());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(again.size(), QSize(1100, 800));
        QCOMPARE(parts(again).splitter->sizes(), sizes);
        QCOMPARE(parts(again).top_splitter->sizes(), top_sizes);
    }

    void a_changed_choice_is_saved_at_once() {
        Tembrio w;
        parts(w).ranked_view_button->setChecked(true);
        QVERIFY(load_window_layout(window_layout_file()).ranked_view);
        parts(w).ranked_view_button->setChecked(false);
        QVERIFY(!load_window_layout(window_layout_file()).ranked_view);
        if (prehear_supported()) {
            parts(w).prehear_button->setChecked(true);
            QVERIFY(load_window_layout(window_layout_file()).prehear);
        }
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
