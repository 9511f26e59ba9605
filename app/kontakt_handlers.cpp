#include "app/tembrio_window.h"

#include "app/result_tree_widget.h"
#include "kontakt/kontakt_launcher.h"
#include "kontakt/kontakt_locator.h"
#include "settings/keep_aside.h"
#include "settings/settings.h"

#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>
#include <QtGlobal>

#include <exception>

namespace tembrio {

namespace {

// The instrument path a result item carries; empty for a bucket or library header.
QString item_path(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toString(); }

}  // namespace

void Tembrio::set_kontakt_executable() {
    QString start = get_saved_kontakt_executable();
    if (start.isEmpty()) start = qEnvironmentVariable("ProgramFiles");

    const QString chosen =
        dialogs().get_open_file_name(this, QStringLiteral("选择 Kontakt 8.exe"), start,
                                     QStringLiteral("Executable Files (*.exe)"));
    if (chosen.isEmpty()) return;

    if (!names_existing_file(chosen)) {
        dialogs().warning(this, QStringLiteral("设置失败"),
                          QStringLiteral("选择的文件不存在，请重新选择。"));
        return;
    }

    std::optional<QString> kept;
    try {
        kept = save_kontakt_executable(chosen);
    } catch (const std::exception& e) {
        report_failure(QStringLiteral("保存 Kontakt 路径失败："), e);
        return;
    }

    status_label->setText(QStringLiteral("已设置 Kontakt 路径：") + chosen +
                          unreadable_kept_note(kept));
    dialogs().information(this, QStringLiteral("设置成功"),
                          QStringLiteral("已保存 Kontakt 路径：\n") + chosen);
}

void Tembrio::open_kontakt() {
    QTreeWidgetItem* item = result_tree_widget->currentItem();
    if (item == nullptr) {
        status_label->setText(QStringLiteral("请先选择一个音色"));
        return;
    }
    const QString path = item_path(item);
    if (path.isEmpty()) {
        status_label->setText(QStringLiteral("请选择具体音色，不要选分组目录"));
        return;
    }
    update_result_info(item, 0);
    _launch_kontakt_with_path(path, result_item_name(item));
}

void Tembrio::double_load(QTreeWidgetItem* item) {
    // A header's double click is the tree's own expand/collapse; nothing is loaded.
    if (item == nullptr) return;
    const QString path = item_path(item);
    if (path.isEmpty()) return;
    update_result_info(item, 0);
    _launch_kontakt_with_path(path, result_item_name(item));
}

void Tembrio::_launch_kontakt_with_path(const QString& path, const QString& source_text) {
    // One launch per intent: a quick second load of the same file starts nothing.
    if (launch_guard_.recently_started(path)) {
        status_label->setText(launch_repeat_message(source_text));
        return;
    }
    stop_preview();
    const LoadReport report = load_into_kontakt(path, source_text);
    if (report.outcome == LoadOutcome::sent) launch_guard_.record_start(path);
    // The status text stays visible while the modal box is open.
    status_label->setText(report.status_text);
    if (!report.box_title.isEmpty()) dialogs().warning(this, report.box_title, report.box_text);
}

}  // namespace tembrio
