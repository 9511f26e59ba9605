// The user's own terms: the button that opens their file.
#include <QDir>
#include <QLabel>
#include <exception>

#include "app/tembrio_window.h"
#include "settings/custom_terms_file.h"
#include "settings/settings.h"

namespace tembrio {

void Tembrio::edit_custom_terms() {
    try {
        // An existing file, malformed or not, is opened as it is.
        ensure_custom_terms_file(CUSTOM_TERMS_FILE);
    } catch (const std::exception& e) {
        report_failure(QStringLiteral("创建自定义词条文件失败："), e);
        return;
    }
    const QString shown = QDir::toNativeSeparators(CUSTOM_TERMS_FILE);
    if (!dialogs().open_in_editor(CUSTOM_TERMS_FILE)) {
        status_label->setText(QStringLiteral("无法打开自定义词条文件：") + shown);
        return;
    }
    status_label->setText(
        QStringLiteral("已打开自定义词条文件：%1（保存后下次搜索生效）").arg(shown));
}

}  // namespace tembrio
