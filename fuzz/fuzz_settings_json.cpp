// safe_load_json over a file holding the fuzzed bytes. Whatever it reads back must be what
// safe_save_json's text form gives again: a value that loads, written and loaded once more, is
// the same value; a byte-order mark or invalid UTF-8 always gives the default.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "settings/settings.h"

using tembrio::format_json;
using tembrio::safe_load_json;

namespace {

const QString& work_file() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("settings.json"));
    return path;
}

void write_bytes(const QString& path, const char* data, qsizetype size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(data, size) != size) std::abort();
}

// Only a value no file can hold: nlohmann gives a discarded value only when parsing fails.
const nlohmann::json& fallback() {
    static const nlohmann::json value = nlohmann::json::object({{"fallback", "\x01"}});
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tembrio::fuzz::init_once();
    const QString& path = work_file();
    write_bytes(path, reinterpret_cast<const char*>(data), qsizetype(size));
    const nlohmann::json value = safe_load_json(path, fallback());

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        TEMBRIO_FUZZ_CHECK(value == fallback(), QStringLiteral("a BOM must give the default"));
    }
    if (value == fallback()) return 0;
    // A value read from valid UTF-8 text: its bytes decode without replacement.
    TEMBRIO_FUZZ_CHECK(QString::fromUtf8(bytes).toUtf8() == bytes, QStringLiteral("not UTF-8"));

    for (const char* line_break : {"\n", "\r\n"}) {
        const std::string text = format_json(value, line_break);
        write_bytes(path, text.data(), qsizetype(text.size()));
        const nlohmann::json again = safe_load_json(path, fallback());
        TEMBRIO_FUZZ_CHECK(again == value, QString::fromStdString(text));
        TEMBRIO_FUZZ_CHECK(format_json(again, line_break) == text, QString::fromStdString(text));
    }
    return 0;
}
