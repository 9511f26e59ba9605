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
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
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

void write_table(std::ostream& out, const char* name,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
    out << "const TextPair " << name << "[] = {\n";
    for (const auto& [a, b] : rows) out << "    {" << literal(a) << ", " << literal(b) << "},\n";
    out << "};\nconst std::size_t " << name << "_COUNT = " << rows.size() << ";\n\n";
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
            write_table(out, "T2S_PHRASES", phrases);
            write_table(out, "T2S_CHARACTERS", characters);
            write_table(out, "PINYIN", pinyin);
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
