#pragma once

#include <QString>

// The user's texts of the failures of the index database's metadata tables (instrument_metadata
// and library_products). The index library names the step that failed; the texts are made here.
// Opening the file and reading its structure fail with the index's own texts
// (index_failure_messages.h).
namespace tembrio {

enum class MetadataStep {
    read_instruments,            // "无法读取音色信息"
    read_products,               // "无法读取音色库信息"
    create_instruments_table,    // "无法创建表 instrument_metadata"
    create_products_table,       // "无法创建表 library_products"
    prepare_write_instruments,   // "无法准备写入音色信息"
    prepare_remove_instruments,  // "无法准备删除音色信息"
    prepare_write_products,      // "无法准备写入音色库信息"
    prepare_remove_products,     // "无法准备删除音色库信息"
    begin_write,                 // "无法开始写入音色信息"
    commit,                      // "无法提交音色信息"
    write_instruments,           // "无法写入音色信息"
    remove_instruments,          // "无法删除音色信息"
    write_products,              // "无法写入音色库信息"
    remove_products,             // "无法删除音色库信息"
};
QString metadata_step_text(MetadataStep step);

}  // namespace tembrio
