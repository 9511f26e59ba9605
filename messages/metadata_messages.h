#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "index/instrument_metadata.h"

namespace tembrio {

// The texts of the metadata phase and of `tembrio-cli info`, kept together.

// Progress in the status line: "正在读取音色信息：{done}/{total}".
QString metadata_progress_message(qsizetype done, qsizetype total);
// The sentence a final scan text gains when `count` files could not be opened or read for their
// sound info, e.g. "。另有 2 个文件无法读取音色信息"; empty for 0. With their paths, the first
// SKIPPED_FILES_NAMED are named in the system's form: "。另有 5 个文件无法读取音色信息：
// /a.nki、/b.nki、/c.nki 等".
inline constexpr qsizetype SKIPPED_FILES_NAMED = 3;
QString metadata_skipped_note(qsizetype count);
QString metadata_skipped_note(qsizetype count, const QStringList& files);
// The details box of the files a scan could not read: title, the sentence above it, and the
// button beside the scan status that opens it.
inline const QString SKIPPED_FILES_TITLE = QStringLiteral("无法读取音色信息的文件");
QString skipped_files_intro(qsizetype count);
inline const QString SKIPPED_FILES_BUTTON = QStringLiteral("查看无法读取的文件");
inline const QString MSG_METADATA_CANCELLED =
    QStringLiteral("读取音色信息已取消，已读取的音色信息已保存");
// The details line while another program holds the index's lock longer than a commit takes.
inline const QString MSG_METADATA_WAITING_FOR_WRITER =
    QStringLiteral("另一个程序正在写入索引，音色信息稍后显示…");
inline const QString METADATA_FAILED_PREFIX = QStringLiteral("读取音色信息失败：");

// Why nothing was read from a file, for `info`.
QString no_metadata_reason_text(NoMetadataReason reason);
// Where the metadata came from, for `info`.
QString metadata_source_text(MetadataSource source);

// The labels of `info`.
inline const QString INFO_FORMAT = QStringLiteral("格式");
inline const QString INFO_NAME = QStringLiteral("名称");
inline const QString INFO_AUTHOR = QStringLiteral("作者");
inline const QString INFO_VENDOR = QStringLiteral("厂商");
inline const QString INFO_COMMENT = QStringLiteral("说明");
inline const QString INFO_BANK_CHAIN = QStringLiteral("音色库链");
inline const QString INFO_ATTRIBUTES = QStringLiteral("属性");
inline const QString INFO_PRODUCT = QStringLiteral("产品");
inline const QString INFO_COMPANY = QStringLiteral("公司");
inline const QString INFO_NOTHING_PREFIX = QStringLiteral("没有读到音色信息：");
inline const QString INFO_CANNOT_READ_PREFIX = QStringLiteral("无法读取文件：");

}  // namespace tembrio
