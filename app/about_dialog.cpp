#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "common/version.h"
#include "messages/about_box.h"

namespace tembrio {

namespace {

const QString NOTICES_FILE_NAME = QStringLiteral("THIRD-PARTY-NOTICES.txt");

QLabel* plain_label(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

QString find_notices_file(const QString& program_folder) {
    const QDir dir(program_folder);
    for (const QString& candidate :
         {dir.filePath(NOTICES_FILE_NAME),
          dir.filePath(QStringLiteral("../share/doc/tembrio/") + NOTICES_FILE_NAME)}) {
        // Cleaned first: ".." steps back lexically on every system (Windows does so even where
        // the folder before it does not exist, POSIX does not).
        const QString path = QDir::cleanPath(candidate);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QString notices_text(const QString& program_folder) {
    const QString path = find_notices_file(program_folder);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return about_notices_missing_text(QDir::toNativeSeparators(program_folder));
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

AboutDialog::AboutDialog(Dialogs& dialogs, const QString& data_folder,
                         const QString& program_folder, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), data_folder_(data_folder) {
    setObjectName(QStringLiteral("about_dialog"));
    setWindowTitle(ABOUT_BOX_TITLE);

    QLabel* version = plain_label(version_line(), QStringLiteral("about_version_label"));
    QFont heading = version->font();
    heading.setBold(true);
    if (heading.pointSizeF() > 0) heading.setPointSizeF(heading.pointSizeF() * 1.3);
    version->setFont(heading);

    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(
        plain_label(ABOUT_DATA_FOLDER_PREFIX + QDir::toNativeSeparators(data_folder),
                    QStringLiteral("about_data_folder_label")),
        1);
    auto* open_folder = new QPushButton(ABOUT_OPEN_DATA_FOLDER);
    open_folder->setObjectName(QStringLiteral("about_open_data_folder_button"));
    open_folder->setAutoDefault(false);
    connect(open_folder, &QPushButton::clicked, this, [this] { open_data_folder(); });
    folder_row->addWidget(open_folder);

    auto* notices = new QPlainTextEdit(notices_text(program_folder));
    notices->setObjectName(QStringLiteral("about_notices_view"));
    notices->setReadOnly(true);
    notices->setLineWrapMode(QPlainTextEdit::NoWrap);
    notices->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setObjectName(QStringLiteral("about_buttons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(version);
    layout->addWidget(plain_label(ABOUT_SUMMARY, QStringLiteral("about_summary_label")));
    layout->addLayout(folder_row);
    layout->addWidget(plain_label(ABOUT_LICENCE_LINE, QStringLiteral("about_licence_label")));
    layout->addWidget(notices, 1);
    layout->addWidget(buttons);

    // Wide enough for the notices' lines, and for the whole title beside the frame's icon and
    // buttons (a box sized to its text alone cut the title short).
    const QFontMetrics metrics(notices->font());
    const int title_room = QFontMetrics(font()).horizontalAdvance(ABOUT_BOX_TITLE) + 200;
    setMinimumWidth(qMax(480, title_room));
    const int notices_room = metrics.horizontalAdvance(QString(96, QLatin1Char('x'))) + 80;
    resize(qMax(minimumWidth(), notices_room), 560);
}

void AboutDialog::open_data_folder() {
    if (!dialogs_.open_folder(data_folder_)) {
        dialogs_.warning(this, ABOUT_OPEN_FAILED_TITLE,
                         about_open_failed_text(QDir::toNativeSeparators(data_folder_)));
    }
}

}  // namespace tembrio
