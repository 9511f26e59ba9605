#pragma once

#include <string_view>

namespace tembrio {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF. Exactly the
// byte strings that decode to text and encode back to the same bytes.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tembrio
