#pragma once

// The user texts of the third result list.

#include <QString>
#include <QStringList>

namespace tembrio {

// The third bucket: "更多相关结果（{n}）".
inline QString related_header_text(qsizetype count) {
    return QStringLiteral("更多相关结果（%1）").arg(count);
}

// Added after the status sentence of a search: "另有 {n} 个更多相关结果。", empty for 0.
inline QString related_status_text(qsizetype count) {
    return count > 0 ? QStringLiteral("另有 %1 个更多相关结果。").arg(count) : QString();
}

// The tooltip line of a third-list hit that names the extended terms it matched:
// "扩展词命中: {terms}" (", " between them, "无" for none).
inline QString related_terms_line(const QStringList& terms) {
    return QStringLiteral("扩展词命中: ") +
           (terms.isEmpty() ? QStringLiteral("无") : terms.join(QStringLiteral(", ")));
}

}  // namespace tembrio
