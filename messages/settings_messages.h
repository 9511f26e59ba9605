#pragma once

#include <QString>
#include <optional>

#include "settings/custom_terms_file.h"
#include "settings/text_position.h"

// The user's texts about the settings files: the terms file that cannot be used and a file kept
// aside by a save. The settings library gives kinds and values; the texts are made here, for the
// window, tembrio-cli and the search's status line alike.
namespace tembrio {

// "第 {line} 行第 {column} 列".
QString text_position_text(const TextPosition& position);

// Why the terms file cannot be used, shown inside "（…）" after the file's name, e.g.
// "键“pad”的值不是词条数组" or "无法读取，或不是有效的 JSON：须为 UTF-8 编码；
// 出错处：第 3 行第 8 列"; empty for CustomTermsFault::none.
QString terms_file_problem_text(const CustomTermsProblem& problem);

// "自定义词条文件有误，本次只用内置词典：{path}（{reason}）", the path in the system's form.
QString custom_terms_problem_text(const QString& path, const QString& reason);

// The sentence added to a confirmation after a save kept an unreadable file, e.g.
// "。无法读取的原文件已保留为：C:\...\scan_paths.json.unreadable-20261221-013600"; empty when
// nothing was kept.
QString unreadable_kept_note(const std::optional<QString>& kept);

}  // namespace tembrio
