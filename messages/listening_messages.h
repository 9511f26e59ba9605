#pragma once

#include <QString>

#include "listening/sound_features.h"

namespace tembrio {

// The user's texts of the listening phase, "相似音色" and the descriptors of a preview.

// "正在分析试听音频…" with the counts.
QString listening_progress_message(qsizetype done, qsizetype total);
// The sentence a scan's final text gains when previews could not be analysed; empty for none.
QString listening_unreadable_note(qsizetype count);
// One preview that could not be analysed, with the reason.
QString listening_unreadable_line(const QString& preview, const QString& reason);
// A cancelled phase: what it analysed is kept.
extern const QString MSG_LISTENING_CANCELLED;
// The prefix of a failed phase's reason.
extern const QString LISTENING_FAILED_PREFIX;

// The hit menu's item that shows the similar list, and the status without a chosen hit.
extern const QString SIMILAR_SOUNDS_ACTION_TEXT;     // "相似音色"
extern const QString CHOOSE_INSTRUMENT_FOR_SIMILAR;  // "请先选择一个音色"

// The title of the similar list: "与「NAME」相似（n）".
QString similar_list_title(const QString& name, qsizetype count);
// An instrument without an analysed preview.
QString not_analysed_message(const QString& path);
// A hit's tooltip line with its distance.
QString similar_distance_text(float distance);

// The descriptors in words, one "label：value" line each.
QStringList descriptor_lines(const SoundDescriptors& descriptors);

}  // namespace tembrio
