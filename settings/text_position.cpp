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

namespace {

// Builds nothing: only the first fault's offset is kept, so a file of any depth or size costs
// no memory beyond the parser's own state.
struct FaultFinder : nlohmann::json_sax<nlohmann::json> {
    std::optional<std::size_t> fault;  // bytes read, the offending one included
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        fault = position;
        return false;
    }
};

}  // namespace

std::optional<TextPosition> json_error_position(std::string_view bytes) {
    FaultFinder finder;
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &finder);
    if (!finder.fault) return std::nullopt;
    return text_position_at(bytes, *finder.fault == 0 ? 0 : *finder.fault - 1);
}

}  // namespace tembrio
