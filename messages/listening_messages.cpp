/*
 * Makes the texts of the preview analysis and of the similar list. The functions fill counts,
 * names and measurements into fixed patterns and keep no state; descriptor_lines also asks
 * sound_character for the words that go with the numbers.
 */
#include "messages/listening_messages.h"

#include <QStringList>

#include "listening/sound_words.h"

namespace tembrio {

// The header's extern declarations give these four constants external linkage. Without them, const
// at namespace scope would keep each one private to this file and users elsewhere would fail to
// link.
const QString SIMILAR_SOUNDS_ACTION_TEXT = QStringLiteral("相似音色");
const QString CHOOSE_INSTRUMENT_FOR_SIMILAR = QStringLiteral("请先选择一个音色");
const QString MSG_LISTENING_CANCELLED = QStringLiteral("分析试听音频已取消，已分析的结果已保存");
const QString LISTENING_FAILED_PREFIX = QStringLiteral("无法分析试听音频：");

QString listening_progress_message(qsizetype done, qsizetype total) {
    return QStringLiteral("正在分析试听音频…（%1/%2）").arg(done).arg(total);
}

// Opens with a full stop because it continues a sentence that has none of its own.
QString listening_unreadable_note(qsizetype count) {
    if (count <= 0) return {};
    return QStringLiteral("。另有 %1 个试听文件无法分析").arg(count);
}

QString listening_unreadable_line(const QString& preview, const QString& reason) {
    // One arg call fills both markers in a single pass, so a "%2" within the preview's name stays
    // as it is.
    return QStringLiteral("无法分析试听文件 %1（%2）").arg(preview, reason);
}

QString similar_list_title(const QString& name, qsizetype count) {
    return QStringLiteral("与「%1」相似（%2）").arg(name).arg(count);
}

QString not_analysed_message(const QString& path) {
    return QStringLiteral(
               "该音色没有已分析的试听文件（先扫描音色库，让 Tembrio 分析它的试听音频）：%1")
        .arg(path);
}

QString similar_distance_text(float distance) {
    return QStringLiteral("听感距离：%1").arg(double(distance), 0, 'f', 1);
}

// Words come from sound_character and figures from `d` itself, so each line shows a verdict beside
// its measurement. For brightness, bright is tested before dark and wins if both are set; with
// neither, the word is 适中.
QStringList descriptor_lines(const SoundDescriptors& d) {
    const SoundCharacter c = sound_character(d);
    return {
        QStringLiteral("起音：%1（包络每秒 %2 dB）")
            .arg(c.percussive ? QStringLiteral("短促、打击") : QStringLiteral("持续"))
            .arg(double(d.decay_db_per_s), 0, 'f', 1),
        QStringLiteral("音区：%1（最低强峰 %2 Hz）")
            .arg(c.low ? QStringLiteral("低音") : QStringLiteral("高音"))
            .arg(double(d.low_peak_hz), 0, 'f', 0),
        QStringLiteral("明暗：%1（频谱重心 %2 Hz）")
            .arg(c.bright ? QStringLiteral("明亮")
                 : c.dark ? QStringLiteral("暗、温暖")
                          : QStringLiteral("适中"))
            .arg(double(d.centroid_hz), 0, 'f', 0),
        QStringLiteral("噪声感：%1（频谱平坦度 %2 dB）")
            .arg(c.noisy ? QStringLiteral("噪声") : QStringLiteral("乐音"))
            .arg(double(d.flatness_db), 0, 'f', 1),
    };
}

}  // namespace tembrio
