#include "settings/text_position.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tembrio {

TextPosition text_position_at(std::string_view bytes, std::size_t offset) {
    TextPosition position;
    const std::size_t end = std::min(offset, bytes.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++position.column;  // a character starts here; continuation bytes add nothing
        }
    }
    return position;
}

std::optional<TextPosition> json_error_position(std::string_view bytes) {
    try {
        const nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end());
        (void)parsed;
        return std::nullopt;
    } catch (const nlohmann::json::parse_error& error) {
        // `byte` counts the bytes read, the offending one included.
        return text_position_at(bytes, error.byte == 0 ? 0 : error.byte - 1);
    }
}

QString text_position_text(const TextPosition& position) {
    return QStringLiteral("第 %1 行第 %2 列").arg(position.line).arg(position.column);
}

}  // namespace tembrio
