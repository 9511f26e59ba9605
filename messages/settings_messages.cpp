#include "messages/settings_messages.h"

#include <QDir>

namespace tembrio {

namespace {

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

}  // namespace

QString text_position_text(const TextPosition& position) {
    return QStringLiteral("第 %1 行第 %2 列").arg(position.line).arg(position.column);
}

QString terms_file_problem_text(const CustomTermsProblem& problem) {
    switch (problem.fault) {
        case CustomTermsFault::none:
            return {};
        case CustomTermsFault::too_large:
            return QStringLiteral("文件太大：%1 MB，最多 %2 MB")
                .arg(QString::number(double(problem.size) / (1024 * 1024), 'f', 1))
                .arg(MAX_CUSTOM_TERMS_BYTES / (1024 * 1024));
        case CustomTermsFault::not_json: {
            QString text = QStringLiteral("无法读取，或不是有效的 JSON：须为 UTF-8 编码");
            if (problem.position)
                text += QStringLiteral("；出错处：") + text_position_text(*problem.position);
            return text;
        }
        case CustomTermsFault::not_object:
            return QStringLiteral("应为一个对象：键 → 词条数组");
        case CustomTermsFault::empty_key:
            return QStringLiteral("有一个键是空的");
        case CustomTermsFault::value_not_array:
            return QStringLiteral("键%1的值不是词条数组").arg(quoted(problem.key));
        case CustomTermsFault::empty_term:
            return QStringLiteral("键%1有空词条").arg(quoted(problem.key));
        case CustomTermsFault::term_not_text:
            return QStringLiteral("键%1的词条不全是文本").arg(quoted(problem.key));
    }
    return {};
}

QString custom_terms_problem_text(const QString& path, const QString& reason) {
    return QStringLiteral("自定义词条文件有误，本次只用内置词典：%1（%2）")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString unreadable_kept_note(const std::optional<QString>& kept) {
    if (!kept) return {};
    return QStringLiteral("。无法读取的原文件已保留为：") + QDir::toNativeSeparators(*kept);
}

}  // namespace tembrio
