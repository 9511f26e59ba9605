// Build-time converter: reads jieba's standard dictionary (dict.txt) and its HMM model
// (finalseg/prob_start.py, prob_trans.py, prob_emit.py) and writes the segmenter's compiled data
// file (layout in segmenter/segmenter_data.h). Standard library only, so it builds wherever the
// program builds.
//
// Usage: segmenter_data_builder JIEBA_DIR OUTPUT_FILE

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "segmenter/segmenter_data.h"

namespace fs = std::filesystem;
namespace sd = tembrio::segmenter_data;

namespace {

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot open " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Strict UTF-8 to UTF-32; throws on malformed input (jieba would fail on it too).
std::u32string decode_utf8(const std::string& s, const std::string& where) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            throw BuildError("invalid UTF-8 in " + where);
        }
        if (extra > 0 && i + extra >= s.size()) throw BuildError("truncated UTF-8 in " + where);
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) throw BuildError("invalid UTF-8 in " + where);
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t MIN_FOR[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_FOR[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw BuildError("invalid UTF-8 in " + where);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// ---------------------------------------------------------------------------------------------
// The dictionary, read as jieba reads it: each line stripped of ASCII white space and split at
// single spaces into word and frequency (further fields ignored); a later line for the same word
// replaces its frequency, every line adds to the total, and every prefix of a word is known
// (with frequency 0 unless it is a word itself).

struct Dictionary {
    std::map<std::u32string, std::uint64_t> freq;  // words only; prefixes are implied
    std::uint64_t total = 0;
    std::uint64_t lines = 0;
};

Dictionary read_dictionary(const fs::path& path) {
    const std::string text = read_all(path);
    Dictionary dict;
    std::size_t pos = 0;
    std::uint64_t lineno = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineno;
        std::size_t b = 0, e = line.size();
        while (b < e && is_ascii_space(line[b])) ++b;
        while (e > b && is_ascii_space(line[e - 1])) --e;
        line = line.substr(b, e - b);
        const std::string where = path.string() + " line " + std::to_string(lineno);
        std::size_t sp1 = line.find(' ');
        if (sp1 == std::string::npos) throw BuildError("invalid dictionary entry in " + where);
        std::size_t sp2 = line.find(' ', sp1 + 1);
        std::string word = line.substr(0, sp1);
        std::string freq_text =
            line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
        std::uint64_t freq = 0;
        auto [ptr, ec] =
            std::from_chars(freq_text.data(), freq_text.data() + freq_text.size(), freq);
        if (ec != std::errc() || ptr != freq_text.data() + freq_text.size() || freq_text.empty())
            throw BuildError("invalid frequency in " + where);
        dict.freq[decode_utf8(word, where)] = freq;
        dict.total += freq;
        ++dict.lines;
    }
    if (dict.lines == 0 || dict.total == 0) throw BuildError("empty dictionary " + path.string());
    return dict;
}

// ---------------------------------------------------------------------------------------------
// The HMM model files are Python modules holding one dict literal `P = {...}`; this reads the
// subset of literal syntax they use: dicts, quoted strings with escapes, and float numbers.

struct PyValue {
    bool is_dict = false;
    double number = 0;
    std::map<std::u32string, PyValue> items;
};

class PyLiteralParser {
public:
    PyLiteralParser(std::string text, std::string where)
        : text_(std::move(text)), where_(std::move(where)) {}

    PyValue parse_assignment() {
        std::size_t at = text_.find("P=");
        std::size_t at2 = text_.find("P =");
        if (at == std::string::npos || (at2 != std::string::npos && at2 < at)) at = at2;
        if (at == std::string::npos) fail("no assignment to P");
        pos_ = text_.find('{', at);
        if (pos_ == std::string::npos) fail("no dict literal");
        return parse_value();
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw BuildError(what + " in " + where_ + " at offset " + std::to_string(pos_));
    }

    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    PyValue parse_value() {
        skip_space();
        if (pos_ >= text_.size()) fail("unexpected end");
        PyValue v;
        if (text_[pos_] == '{') {
            v.is_dict = true;
            ++pos_;
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return v;
            }
            for (;;) {
                skip_space();
                std::u32string key = parse_string();
                skip_space();
                if (pos_ >= text_.size() || text_[pos_] != ':') fail("expected ':'");
                ++pos_;
                v.items[key] = parse_value();
                skip_space();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    skip_space();
                    if (pos_ < text_.size() && text_[pos_] == '}') {
                        ++pos_;
                        return v;
                    }
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    return v;
                }
                fail("expected ',' or '}'");
            }
        }
        std::size_t end = pos_;
        while (end < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[end])) || text_[end] == '-' ||
                text_[end] == '+' || text_[end] == '.' || text_[end] == 'e' || text_[end] == 'E'))
            ++end;
        auto [ptr, ec] = std::from_chars(text_.data() + pos_, text_.data() + end, v.number);
        if (ec != std::errc() || ptr != text_.data() + end || end == pos_) fail("invalid number");
        pos_ = end;
        return v;
    }

    unsigned hex_digits(int count) {
        if (pos_ + count > text_.size()) fail("truncated escape");
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                fail("invalid escape");
        }
        return value;
    }

    std::u32string parse_string() {
        if (pos_ >= text_.size() || (text_[pos_] != '\'' && text_[pos_] != '"'))
            fail("expected a string");
        const char quote = text_[pos_++];
        std::string raw;  // UTF-8 pieces
        std::u32string out;
        auto flush_raw = [&] {
            if (!raw.empty()) {
                out += decode_utf8(raw, where_);
                raw.clear();
            }
        };
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            char c = text_[pos_++];
            if (c == quote) break;
            if (c != '\\') {
                raw.push_back(c);
                continue;
            }
            flush_raw();
            if (pos_ >= text_.size()) fail("unterminated string");
            char e = text_[pos_++];
            switch (e) {
                case 'u':
                    out.push_back(char32_t(hex_digits(4)));
                    break;
                case 'U':
                    out.push_back(char32_t(hex_digits(8)));
                    break;
                case 'x':
                    out.push_back(char32_t(hex_digits(2)));
                    break;
                case 'n':
                    out.push_back(U'\n');
                    break;
                case 't':
                    out.push_back(U'\t');
                    break;
                case 'r':
                    out.push_back(U'\r');
                    break;
                case '\\':
                    out.push_back(U'\\');
                    break;
                case '\'':
                    out.push_back(U'\'');
                    break;
                case '"':
                    out.push_back(U'"');
                    break;
                default:
                    fail("unsupported escape");
            }
        }
        flush_raw();
        return out;
    }

    std::string text_;
    std::string where_;
    std::size_t pos_ = 0;
};

PyValue read_model(const fs::path& path) {
    PyValue v = PyLiteralParser(read_all(path), path.string()).parse_assignment();
    if (!v.is_dict) throw BuildError("model is not a dict: " + path.string());
    return v;
}

int state_index(const std::u32string& name, const std::string& where) {
    if (name == U"B") return sd::STATE_B;
    if (name == U"E") return sd::STATE_E;
    if (name == U"M") return sd::STATE_M;
    if (name == U"S") return sd::STATE_S;
    throw BuildError("unknown HMM state in " + where);
}

// ---------------------------------------------------------------------------------------------

struct BuildNode {
    std::vector<std::pair<char16_t, std::uint32_t>> children;  // sorted by label
    std::uint16_t word = sd::NO_WORD;  // the place of its weight among the weights
};

template <typename T>
void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void build(const fs::path& jieba_dir, const fs::path& output) {
    const Dictionary dict = read_dictionary(jieba_dir / "dict.txt");
    const double log_total = std::log(double(dict.total));

    // Trie over UTF-16 code units of the reachable words (every block character is in the BMP).
    std::vector<BuildNode> nodes(1);
    std::uint64_t words = 0;
    // The distinct weights, in the order their frequencies are first met: equal frequencies
    // give equal weights, so each weight is computed once, as before from its frequency.
    std::vector<double> weights;
    std::map<std::uint64_t, std::uint16_t> weight_of_freq;
    for (const auto& [word, freq] : dict.freq) {
        if (!std::all_of(word.begin(), word.end(), [](char32_t c) { return sd::is_block_char(c); }))
            continue;
        std::uint32_t at = 0;
        for (char32_t c : word) {
            const char16_t unit = char16_t(c);
            auto& ch = nodes[at].children;
            auto it = std::lower_bound(ch.begin(), ch.end(), unit,
                                       [](const auto& p, char16_t u) { return p.first < u; });
            if (it != ch.end() && it->first == unit) {
                at = it->second;
            } else {
                const auto next = std::uint32_t(nodes.size());
                ch.insert(it, {unit, next});
                nodes.emplace_back();
                at = next;
            }
        }
        if (freq > 0) {
            const auto [it, fresh] =
                weight_of_freq.try_emplace(std::uint64_t(freq), std::uint16_t(weights.size()));
            if (fresh) {
                if (weights.size() >= sd::NO_WORD)
                    throw BuildError("too many distinct frequencies in the dictionary");
                weights.push_back(std::log(double(freq)) - log_total);
            }
            nodes[at].word = it->second;
            ++words;
        }
    }

    // Breadth-first renumbering, so that the children of a node are contiguous and sorted.
    std::vector<std::uint32_t> order{0};
    std::vector<std::uint32_t> new_index(nodes.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i)
        for (const auto& [label, child] : nodes[order[i]].children) {
            new_index[child] = std::uint32_t(order.size());
            order.push_back(child);
        }
    const auto node_count = std::uint32_t(order.size());

    std::vector<sd::TrieNode> out_nodes(node_count);
    std::vector<std::uint16_t> labels(node_count, 0);
    for (std::uint32_t n = 0; n < node_count; ++n) {
        const BuildNode& src = nodes[order[n]];
        if (src.children.size() > 0xFFFF)
            throw BuildError("too many children in the dictionary trie");
        sd::TrieNode& dst = out_nodes[n];
        dst.first_child = src.children.empty() ? 0 : new_index[src.children.front().second];
        dst.child_count = std::uint16_t(src.children.size());
        dst.word = src.word;
        for (const auto& [label, child] : src.children) labels[new_index[child]] = label;
    }
    std::vector<std::uint32_t> root_table(sd::ROOT_TABLE_SIZE, 0);
    for (const auto& [label, child] : nodes[0].children) root_table[label] = new_index[child];

    // HMM.
    const fs::path finalseg = jieba_dir / "finalseg";
    double start[sd::STATE_COUNT];
    double trans[sd::STATE_COUNT][sd::STATE_COUNT];
    std::vector<double> emit(std::size_t(sd::STATE_COUNT) * sd::EMIT_COUNT, sd::MIN_FLOAT);
    std::fill(std::begin(start), std::end(start), sd::MIN_FLOAT);
    for (auto& row : trans) std::fill(std::begin(row), std::end(row), sd::MIN_FLOAT);
    {
        const fs::path p = finalseg / "prob_start.py";
        const PyValue v = read_model(p);
        for (const auto& [k, val] : v.items) {
            if (val.is_dict) throw BuildError("unexpected nesting in " + p.string());
            start[state_index(k, p.string())] = val.number;
        }
        if (v.items.size() != sd::STATE_COUNT)
            throw BuildError("expected four states in " + p.string());
    }
    {
        const fs::path p = finalseg / "prob_trans.py";
        const PyValue v = read_model(p);
        for (const auto& [k, row] : v.items) {
            if (!row.is_dict) throw BuildError("expected a dict per state in " + p.string());
            for (const auto& [k2, val] : row.items)
                trans[state_index(k, p.string())][state_index(k2, p.string())] = val.number;
        }
    }
    {
        const fs::path p = finalseg / "prob_emit.py";
        const PyValue v = read_model(p);
        std::size_t entries = 0;
        for (const auto& [k, row] : v.items) {
            if (!row.is_dict) throw BuildError("expected a dict per state in " + p.string());
            const int s = state_index(k, p.string());
            for (const auto& [ch, val] : row.items) {
                // Only characters of Chinese runs are ever looked up.
                if (ch.size() == 1 && ch[0] >= sd::EMIT_FIRST && ch[0] <= sd::EMIT_LAST) {
                    emit[std::size_t(s) * sd::EMIT_COUNT + (ch[0] - sd::EMIT_FIRST)] = val.number;
                    ++entries;
                }
            }
        }
        if (entries == 0) throw BuildError("no emission probabilities in " + p.string());
    }

    // Serialise.
    std::string payload;
    const auto weight_count = std::uint32_t(weights.size());
    payload.reserve(std::size_t(sd::payload_size_for(node_count, weight_count)));
    for (const auto& n : out_nodes) append(payload, n);
    for (auto l : labels) append(payload, l);
    while (payload.size() % 8) payload.push_back('\0');
    for (auto r : root_table) append(payload, r);
    for (double w : weights) append(payload, w);
    for (double d : start) append(payload, d);
    for (const auto& row : trans)
        for (double d : row) append(payload, d);
    for (double d : emit) append(payload, d);
    if (payload.size() != sd::payload_size_for(node_count, weight_count))
        throw BuildError("internal error: payload size mismatch");

    sd::Header header{};
    std::memcpy(header.magic, sd::MAGIC, sizeof header.magic);
    header.version = sd::FORMAT_VERSION;
    header.node_count = node_count;
    header.root_table_size = sd::ROOT_TABLE_SIZE;
    header.emit_first = sd::EMIT_FIRST;
    header.emit_count = sd::EMIT_COUNT;
    header.weight_count = weight_count;
    header.neg_log_total = 0.0 - log_total;
    header.payload_size = payload.size();
    header.payload_checksum =
        sd::checksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    header.word_count = words;

    // Write beside the target and rename, so an interrupted build leaves no half file.
    const fs::path temp = fs::path(output).concat(".part");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw BuildError("cannot write " + temp.string());
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(payload.data(), std::streamsize(payload.size()));
        out.close();
        if (!out) throw BuildError("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, output, ec);
    if (ec) {
        fs::remove(output, ec);
        fs::rename(temp, output);
    }
    std::cout << "segmenter data: " << dict.lines << " dictionary lines, " << words
              << " reachable words, " << node_count << " trie nodes -> " << output.string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    static_assert(sizeof(double) == 8);
    {
        const std::uint16_t probe = 1;
        if (*reinterpret_cast<const unsigned char*>(&probe) != 1) {
            std::cerr << "segmenter_data_builder: only little-endian hosts are supported\n";
            return 2;
        }
    }
    if (argc != 3) {
        std::cerr << "usage: segmenter_data_builder JIEBA_DIR OUTPUT_FILE\n";
        return 2;
    }
    try {
        build(fs::path(argv[1]), fs::path(argv[2]));
    } catch (const std::exception& e) {
        std::cerr << "segmenter_data_builder: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
