#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tembrio {

class Dialogs;

// The file of third-party notices shipped with the programs: beside them (the Windows folder,
// the build tree) or, for a Linux install into <prefix>/bin, in <prefix>/share/doc/tembrio.
// The first of those that exists, or the empty text.
QString find_notices_file(const QString& program_folder);

// The notices as shown: the file's text (UTF-8, a byte-order mark dropped), or the reason it is
// missing.
QString notices_text(const QString& program_folder);

// The "关于" box: the version line, what Tembrio is, the data folder with a button that opens it
// (through `dialogs`) and the third-party notices in a read-only scroll area.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(Dialogs& dialogs, const QString& data_folder, const QString& program_folder,
                QWidget* parent);

private:
    void open_data_folder();

    Dialogs& dialogs_;
    QString data_folder_;
};

}  // namespace tembrio
