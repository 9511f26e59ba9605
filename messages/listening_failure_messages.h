#pragma once

#include <QString>

namespace tembrio {

// The steps of the listening phase's table (listening/sound_store.h) whose failure the user is
// told of; each step's text says what failed.
enum class ListeningStep {
    read_sounds,    // "无法读取试听分析"
    create_tables,  // "无法创建表 sound_features"
    prepare_write,  // "无法准备写入试听分析"
    begin_write,    // "无法开始写入试听分析"
    commit,         // "无法提交试听分析"
    write,          // "无法写入试听分析"
    remove,         // "无法删除试听分析"
};
QString listening_step_text(ListeningStep step);

}  // namespace tembrio
