#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace tembrio {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF. Exactly the
// byte strings that decode to text and encode back to the same bytes.
bool is_valid_utf8(std::string_view bytes);

// The text of UTF-8 `bytes`, every character kept. QString::fromUtf8 drops byte-order marks at
// the start (U+FEFF there is read as a mark, not as text); a file name, a stored path or a JSON
// string that starts with U+FEFF keeps it here. Invalid bytes become U+FFFD, as there.
//
// The same text as a stateless QStringDecoder with ConvertInitialBom gives, at about half its
// cost per call (bench_utf8): the search makes the names and paths of its hits with it.
QString text_from_utf8(std::string_view bytes);

// Puts the UTF-8 of `text` into `out` (replacing what it held): the same bytes as
// QString::toUtf8, without a new buffer for each text when `out` is reused. A leading U+FEFF is
// encoded as every other character.
void utf8_into(QStringView text, std::string& out);

}  // namespace tembrio
