// Converts OpenCC's Traditional-to-Simplified tables (dumped as text by opencc_dict) and the
// character readings of Rime's luna_pinyin dictionary into one C++ source of constant tables,
// compiled into the search library (search/chinese_data.h declares them).
//
//   tembrio_chinese_data_builder TSPhrases.txt TSCharacters.txt luna_pinyin.dict.yaml OUT.cpp
//
// Each OpenCC line is "source<TAB>target[ target...]"; the first target is kept. Each line of
// the Rime dictionary after its "..." header line is "text<TAB>reading[<TAB>weight]"; only
// single characters are kept, with their readings in the file's order, each once, leaving out
// readings whose weight is 0 or 0%. Standard library only.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// Number of code points in a UTF-8 text.
std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::vector<std::pair<std::string, std::string>> opencc_table(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& line : read_lines(path)) {
        const auto tab = line.find('\t');
        if (line.empty() || tab == std::string::npos) continue;
        const std::string source = line.substr(0, tab);
        const std::vector<std::string> targets = split(line.substr(tab + 1), ' ');
        if (source.empty() || targets.empty() || targets.front().empty()) continue;
        rows.emplace_back(source, targets.front());
    }
    if (rows.empty()) throw std::runtime_error("no rows in " + path.string());
    return rows;
}

std::vector<std::pair<std::string, std::string>> pinyin_table(const fs::path& path) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> readings;
    bool body = false;
    for (const std::string& line : read_lines(path)) {
        if (!body) {
            body = line == "...";
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() < 2 || code_points(fields[0]) != 1) continue;
        if (fields.size() >= 3 && (fields[2] == "0" || fields[2] == "0%")) continue;
        const std::string& reading = fields[1];
        if (reading.empty() || reading.find(' ') != std::string::npos) continue;
        auto [it, fresh] = readings.try_emplace(fields[0]);
        if (fresh) order.push_back(fields[0]);
        bool seen = false;
        for (const std::string& r : it->second) seen = seen || r == reading;
        if (!seen) it->second.push_back(reading);
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& c : order) {
        std::string joined;
        for (const std::string& r : readings[c]) joined += (joined.empty() ? "" : " ") + r;
        rows.emplace_back(c, joined);
    }
    if (rows.empty()) throw std::runtime_error("no readings in " + path.string());
    return rows;
}

std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Every text of the tables, each followed by a NUL, in one array: a table row holds the offsets
// of its texts, so the tables hold no pointers (nothing to relocate when a program starts).
class TextBlock {
public:
    std::uint32_t add(const std::string& text) {
        if (text.find('\0') != std::string::npos) throw std::runtime_error("NUL in a text");
        const auto [it, fresh] = offsets_.try_emplace(text, std::uint32_t(size_));
        if (fresh) {
            pieces_.push_back(text);
            size_ += text.size() + 1;
        }
        return it->second;
    }
    void write(std::ostream& out) const {
        // One literal a text ("\0" between them); the compiler joins them into one array.
        out << "const char TEXT[] =\n";
        for (const std::string& piece : pieces_) out << "    " << literal(piece + '\0') << "\n";
        out << "    ;\n\n";
    }

private:
    std::map<std::string, std::uint32_t> offsets_;
    std::vector<std::string> pieces_;
    std::size_t size_ = 0;
};

void write_table(std::ostream& out, TextBlock& block, const char* name,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
    out << "const TextPair " << name << "[] = {\n";
    for (const auto& [a, b] : rows) {
        out << "    {" << block.add(a) << ", " << block.add(b) << "},\n";
    }
    out << "};\nconst std::size_t " << name << "_COUNT = " << rows.size() << ";\n\n";
}

// The code point of a text of one character; none for longer or shorter texts. Throws on bytes
// that are not UTF-8.
std::optional<char32_t> single_character(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC2) || text.size() < size) {
        throw std::runtime_error("not UTF-8: " + text);
    }
    char32_t c = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) throw std::runtime_error("not UTF-8: " + text);
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (text.size() != size) return std::nullopt;
    return c;
}

// The one-character rows of `rows` by their character, in its order; of rows with the same
// character the last counts.
void write_character_table(std::ostream& out, TextBlock& block, const char* name,
                           const std::vector<std::pair<std::string, std::string>>& rows) {
    std::map<char32_t, std::string> by_character;
    for (const auto& [a, b] : rows) {
        if (const std::optional<char32_t> c = single_character(a)) by_character[*c] = b;
    }
    out << "const CharacterText " << name << "[] = {\n";
    for (const auto& [c, text] : by_character) {
        out << "    {0x" << std::hex << std::uint32_t(c) << std::dec << ", " << block.add(text)
            << "},\n";
    }
    out << "};\nconst std::size_t " << name << "_COUNT = " << by_character.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s TSPhrases.txt TSCharacters.txt luna_pinyin.dict.yaml OUT.cpp\n",
                     argv[0]);
        return 2;
    }
    try {
        const auto phrases = opencc_table(argv[1]);
        const auto characters = opencc_table(argv[2]);
        const auto pinyin = pinyin_table(argv[3]);
        const fs::path out_path(argv[4]);
        const fs::path temp = out_path.string() + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary);
            if (!out) throw std::runtime_error("cannot write " + temp.string());
            out << "// Generated at build time by tools/chinese_data_builder.cpp; do not edit.\n"
                   "#include \"search/chinese_data.h\"\n\nnamespace tembrio::chinese_data {\n\n";
            TextBlock block;
            write_table(out, block, "T2S_PHRASES", phrases);
            write_character_table(out, block, "T2S_CHARACTERS", characters);
            write_table(out, block, "PINYIN", pinyin);
            block.write(out);
            out << "}  // namespace tembrio::chinese_data\n";
            if (!out) throw std::runtime_error("cannot write " + temp.string());
        }
        fs::rename(temp, out_path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chinese_data_builder: %s\n", e.what());
        return 1;
    }
    return 0;
}
