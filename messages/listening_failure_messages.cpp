/*
 * Maps each step of the listening phase's table to a fixed Chinese sentence without closing
 * punctuation, so that a reason can follow it.
 */
#include "messages/listening_failure_messages.h"

namespace tembrio {

QString listening_step_text(ListeningStep step) {
    switch (step) {
        case ListeningStep::read_sounds:
            return QStringLiteral("无法读取试听分析");
        case ListeningStep::create_tables:
            return QStringLiteral("无法创建表 sound_features");
        case ListeningStep::prepare_write:
            return QStringLiteral("无法准备写入试听分析");
        case ListeningStep::begin_write:
            return QStringLiteral("无法开始写入试听分析");
        case ListeningStep::commit:
            return QStringLiteral("无法提交试听分析");
        case ListeningStep::write:
            return QStringLiteral("无法写入试听分析");
        case ListeningStep::remove:
            return QStringLiteral("无法删除试听分析");
    }
    // Only a value outside the enumerators gets here; the empty text keeps the function from
    // ending without a return value.
    return {};
}

}  // namespace tembrio
