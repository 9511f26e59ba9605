#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace tembrio {

// The details box of the files the last scan could not read for their sound info: a sentence
// with their number, then every path (in the system's form), one a line, to read or copy.
class SkippedFilesDialog : public QDialog {
    Q_OBJECT

public:
    SkippedFilesDialog(const QStringList& files, QWidget* parent);

    QPlainTextEdit* list_box() const { return list_box_; }

private:
    QPlainTextEdit* list_box_ = nullptr;
};

}  // namespace tembrio
