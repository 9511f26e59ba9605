// safe_load_json over a file holding the fuzzed bytes. Whatever it reads back must be what
// safe_save_json's text form gives again: a value that loads, written and loaded once more, is
// the same value; a byte-order mark or invalid UTF-8 always gives the default.
//
// The same bytes as the user's terms file (which reads past one leading byte-order mark): a file
// that is not malformed gives rows in their kept form (keys in code point order, each once, none
// empty; terms trimmed, lower-cased, each once), and those rows written and read again are the
// same rows.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "common/text_rules.h"
#include "fuzz/fuzz_support.h"
#include "messages/settings_messages.h"
#include "settings/custom_terms_file.h"
#include "settings/settings.h"

using tembrio::format_json;
using tembrio::safe_load_json;

namespace {

QTemporaryDir& work_dir() {
    static QTemporaryDir dir;
    return dir;
}

const QString& work_file() {
    static const QString path = work_dir().filePath(QStringLiteral("settings.json"));
    return path;
}

void write_bytes(const QString& path, const char* data, qsizetype size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(data, size) != size) std::abort();
}

void check_custom_terms(const QString& path, const QByteArray& bytes) {
    const tembrio::CustomTerms terms = tembrio::read_custom_terms(path);
    TEMBRIO_FUZZ_CHECK(terms.present, QStringLiteral("a file stands there"));
    // The terms file is read from the parser's events; whether it is JSON at all and whether
    // it is an object must agree with the value safe_load_json reads. The terms file reads past
    // one leading byte-order mark (Notepad writes one), which the other settings files refuse,
    // so the comparison is with the bytes after it.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const QString body_path = work_dir().filePath(QStringLiteral("terms_body.json"));
    write_bytes(body_path, body.constData(), body.size());
    const nlohmann::json value =
        safe_load_json(body_path, nlohmann::json(nlohmann::json::value_t::discarded));
    const QString problem = tembrio::terms_file_problem_text(terms.problem);
    const bool invalid = terms.problem.fault == tembrio::CustomTermsFault::not_json;
    const bool too_large = terms.problem.fault == tembrio::CustomTermsFault::too_large;
    if (!too_large) {
        TEMBRIO_FUZZ_CHECK(invalid == value.is_discarded(), problem);
        if (!invalid) TEMBRIO_FUZZ_CHECK(terms.malformed() || value.is_object(), problem);
    }
    if (terms.malformed()) {
        TEMBRIO_FUZZ_CHECK(!problem.isEmpty(), QStringLiteral("every fault has a text"));
        TEMBRIO_FUZZ_CHECK(terms.rows.empty(), problem);
        return;
    }
    for (std::size_t i = 0; i < terms.rows.size(); ++i) {
        const tembrio::CustomTermRow& row = terms.rows[i];
        TEMBRIO_FUZZ_CHECK(!row.key.isEmpty() && !row.terms.isEmpty(), row.key);
        TEMBRIO_FUZZ_CHECK(tembrio::custom_term_form(row.key) == row.key, row.key);
        if (i > 0) {
            TEMBRIO_FUZZ_CHECK(tembrio::compare_code_points(terms.rows[i - 1].key, row.key) < 0,
                               row.key);
        }
        for (const QString& term : row.terms) {
            TEMBRIO_FUZZ_CHECK(!term.isEmpty() && tembrio::custom_term_form(term) == term, term);
            TEMBRIO_FUZZ_CHECK(row.terms.count(term) == 1, term);
        }
    }
    const QString again_path = work_dir().filePath(QStringLiteral("custom_terms.json"));
    tembrio::write_custom_terms(again_path, terms.rows);
    const tembrio::CustomTerms again = tembrio::read_custom_terms(again_path);
    TEMBRIO_FUZZ_CHECK(!again.malformed(), tembrio::terms_file_problem_text(again.problem));
    TEMBRIO_FUZZ_CHECK(again.rows.size() == terms.rows.size(), QStringLiteral("row count"));
    for (std::size_t i = 0; i < terms.rows.size(); ++i) {
        TEMBRIO_FUZZ_CHECK(
            again.rows[i].key == terms.rows[i].key && again.rows[i].terms == terms.rows[i].terms,
            terms.rows[i].key);
    }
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
    check_custom_terms(path, bytes);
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
