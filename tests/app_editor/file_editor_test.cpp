// Opening a file for editing: the system's program for its type, and Notepad on Windows where
// the type has none.
#include "app/file_editor.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tembrio {
namespace {

struct EditorCase {
    const char* why;
    PathStyle style;
    bool association_opens;
    bool notepad_starts;
    bool expected;
    QStringList expected_started;  // program, argument
};

TEST(OpenForEditing, FallsBackToNotepadOnWindowsOnly) {
    const QString file = QStringLiteral("C:/Users/李/AppData/Roaming/Tembrio/custom_terms.json");
    const QString notepad = QStringLiteral("C:\\Windows\\System32\\notepad.exe");
    const QString native =
        QStringLiteral("C:\\Users\\李\\AppData\\Roaming\\Tembrio\\custom_terms.json");
    const EditorCase cases[] = {
        {"Windows: the associated program opens it", PathStyle::windows, true, true, true, {}},
        {"Windows: no associated program, Notepad on the native path",
         PathStyle::windows,
         false,
         true,
         true,
         {notepad, native}},
        {"Windows: Notepad cannot start either",
         PathStyle::windows,
         false,
         false,
         false,
         {notepad, native}},
        {"POSIX: the associated program opens it", PathStyle::posix, true, true, true, {}},
        {"POSIX: no Notepad to fall back to", PathStyle::posix, false, true, false, {}},
    };
    for (const EditorCase& c : cases) {
        QStringList associated;
        QStringList started;
        const bool opened = open_for_editing(
            file, c.style, QStringLiteral("C:\\Windows"),
            [&](const QString& path) {
                associated << path;
                return c.association_opens;
            },
            [&](const QString& program, const QString& argument) {
                started << program << argument;
                return StartResult{c.notepad_starts, {}};
            });
        EXPECT_EQ(opened, c.expected) << c.why;
        EXPECT_EQ(associated, QStringList{file}) << c.why;
        EXPECT_EQ(started, c.expected_started) << c.why;
    }
}

TEST(OpenForEditing, NotepadLiesInTheSystemFolder) {
    EXPECT_EQ(notepad_program(QStringLiteral("D:\\WINNT")),
              QStringLiteral("D:\\WINNT\\System32\\notepad.exe"));
    EXPECT_EQ(notepad_program(QStringLiteral("C:\\Windows\\")),
              QStringLiteral("C:\\Windows\\System32\\notepad.exe"));
    EXPECT_EQ(notepad_program(QString()), QStringLiteral("C:\\Windows\\System32\\notepad.exe"));
}

}  // namespace
}  // namespace tembrio
