// The in-memory index. A search must give exactly what rank_entries gives; the reasoning that
// keeps it so, beside that of index_search.cpp (which it shares: the texts are matched as the
// bytes of their lower-case form, ASCII letters folded by the matcher):
//
// - A row's search text is name, space, folder, file part, space, library, where the folder
//   ends with the path's last "\" or "/" and the file part is the rest. The path is cut only
//   when it is valid UTF-8, so that the two parts decode and lower-case as the whole path does;
//   a word starts at the first character of the file part, since a separator stands before
//   it. Each of these pieces is lower-cased (or not) on its own, as the fields are.
// - A match lies inside one piece or runs across the edge between two. The matches inside a
//   folder or a library are found once per search for each distinct text. Those that run
//   across an edge into a piece are found by reading the piece from the matcher's state at the
//   edge while that state still reaches back before the edge (depth greater than the bytes read
//   since). The state after a whole piece at least as long as the longest pattern does not
//   depend on what came before it, so it is taken from the piece's own pass.
// - When the file part starts with the name (the same bytes and word starts), the matches inside
//   that start are the name's own, found in the name's pass; they count for the path as well.
//   The file part is then read only after the name's length, from the state the name's pass
//   ended in (again valid once the name is at least as long as the longest pattern).
// - Where a match lies is decided from its start and end in the row's search text, exactly as
//   index_search.cpp does; duplicates found by more than one pass set the same bits.
#include "search/memory_index.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "index/index_database.h"
#include "search/index_search.h"
#include "search/score_rules.h"
#include "search/term_matcher.h"
#include "search/word_starts.h"

namespace tembrio {

namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// Rows scored between two looks at the cancel check.
constexpr std::size_t CANCEL_CHECK_ROWS = 4096;

// True when `text` is valid UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t c;
        char32_t least;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

struct MemoryIndex::Data {
    // A text as matched: its bytes in `text`; when lowered, its stored bytes and word starts too.
    struct Piece {
        std::uint64_t begin = 0;
        std::uint32_t size = 0;
        std::uint32_t lowered = NONE;  // into `lowered`
    };
    struct Lowered {
        std::uint64_t raw_begin;     // into raw
        std::uint64_t starts_begin;  // into starts, one per matched byte
        std::uint32_t raw_size;
    };
    struct Row {
        Piece name;
        Piece rest;  // the path after its folder
        std::uint32_t folder;
        std::uint32_t library;
        bool rest_repeats_name;  // rest starts with the name's bytes and word starts
    };

    std::string text;
    std::string raw;
    std::vector<std::uint8_t> starts;
    std::vector<Lowered> lowered;
    std::vector<Piece> folders;
    std::vector<Piece> libraries;
    std::vector<Row> rows;

    Piece add_piece(std::string_view stored) {
        Piece p;
        p.begin = text.size();
        if (keeps_case(stored)) {
            text.append(stored);
        } else {
            Lowered l;
            l.raw_begin = raw.size();
            l.raw_size = std::uint32_t(stored.size());
            l.starts_begin = starts.size();
            raw.append(stored);
            for_each_lowered(text_from_utf8(stored), [&](char32_t c, bool start) {
                const std::size_t at = text.size();
                append_utf8(c, text);
                starts.push_back(start ? 1 : 0);
                starts.insert(starts.end(), text.size() - at - 1, 0);
            });
            p.lowered = std::uint32_t(lowered.size());
            lowered.push_back(l);
        }
        p.size = std::uint32_t(text.size() - p.begin);
        return p;
    }

    std::string_view matched(const Piece& p) const {
        return std::string_view(text.data() + p.begin, p.size);
    }
    std::string_view stored(const Piece& p) const {
        if (p.lowered == NONE) return matched(p);
        const Lowered& l = lowered[p.lowered];
        return std::string_view(raw.data() + l.raw_begin, l.raw_size);
    }
    // Whether a word starts at byte `at` of the piece's matched text.
    bool word_start(const Piece& p, std::size_t at) const {
        if (p.lowered != NONE) return starts[lowered[p.lowered].starts_begin + at] != 0;
        if (at == 0) return true;
        const char* t = text.data() + p.begin;
        return starts_word(static_cast<unsigned char>(t[at - 1]),
                           static_cast<unsigned char>(t[at]));
    }

    bool repeats(const Piece& name, const Piece& rest) const {
        if ((name.lowered == NONE) != (rest.lowered == NONE)) return false;
        if (rest.size < name.size) return false;
        if (std::memcmp(text.data() + name.begin, text.data() + rest.begin, name.size) != 0) {
            return false;
        }
        if (name.lowered == NONE) return true;
        const std::uint8_t* a = starts.data() + lowered[name.lowered].starts_begin;
        const std::uint8_t* b = starts.data() + lowered[rest.lowered].starts_begin;
        return std::memcmp(a, b, name.size) == 0;
    }
};

MemoryIndex::MemoryIndex() : d_(std::make_unique<Data>()) {}

MemoryIndex::~MemoryIndex() = default;

std::size_t MemoryIndex::size() const { return d_->rows.size(); }

std::size_t MemoryIndex::memory_bytes() const {
    const Data& d = *d_;
    return d.text.capacity() + d.raw.capacity() + d.starts.capacity() +
           d.lowered.capacity() * sizeof(Data::Lowered) +
           (d.folders.capacity() + d.libraries.capacity()) * sizeof(Data::Piece) +
           d.rows.capacity() * sizeof(Data::Row);
}

std::shared_ptr<const MemoryIndex> MemoryIndex::load(const QString& db_path) {
    std::shared_ptr<MemoryIndex> index(new MemoryIndex());
    Data& d = *index->d_;
    std::unordered_map<std::string, std::uint32_t> folder_ids;
    std::unordered_map<std::string, std::uint32_t> library_ids;
    std::string key;
    const auto intern = [&](std::unordered_map<std::string, std::uint32_t>& ids,
                            std::vector<Data::Piece>& pieces, std::string_view stored) {
        key.assign(stored);
        const auto found = ids.find(key);
        if (found != ids.end()) return found->second;
        const std::uint32_t id = std::uint32_t(pieces.size());
        pieces.push_back(d.add_piece(stored));
        ids.emplace(key, id);
        return id;
    };
    visit_sound_rows(db_path, [&](const SoundRowView& row) {
        Data::Row r;
        r.name = d.add_piece(row.name);
        const std::string_view path = row.path;
        std::size_t cut = 0;
        const std::size_t last = path.find_last_of("\\/");
        if (last != std::string_view::npos && valid_utf8(path)) cut = last + 1;
        r.folder = intern(folder_ids, d.folders, path.substr(0, cut));
        r.rest = d.add_piece(path.substr(cut));
        r.library = intern(library_ids, d.libraries,
                           row.library_is_null ? std::string_view() : row.library);
        r.rest_repeats_name = d.repeats(r.name, r.rest);
        d.rows.push_back(r);
    });
    d.text.shrink_to_fit();
    d.raw.shrink_to_fit();
    d.starts.shrink_to_fit();
    d.lowered.shrink_to_fit();
    d.rows.shrink_to_fit();
    return index;
}

namespace {

using State = TermMatcher::State;

// The matches of every pattern inside each piece of a list: per piece, the texts found with
// their bits, and the matcher's state after the piece.
struct Inside {
    struct Found {
        std::uint32_t text;
        std::uint8_t bits;
    };
    std::vector<std::uint32_t> begin;  // per piece, into found; one more at the end
    std::vector<Found> found;
    std::vector<State> end_state;
};

}  // namespace

SearchAnswer MemoryIndex::search(const QueryAnalysis& analysis, std::size_t limit,
                                 const SearchCancel& cancel) const {
    SearchAnswer answer;
    const Data& d = *d_;
    if (d.rows.empty()) {
        answer.index_empty = true;
        return answer;
    }
    const auto stopped = [&] {
        if (!cancel || !cancel()) return false;
        answer.cancelled = true;
        return true;
    };
    if (stopped()) return answer;

    // The texts the matcher looks for, as RowRanker sets them up.
    const SearchTerms terms(analysis);
    std::vector<std::string> patterns;
    std::vector<std::uint32_t> text_of_pattern;
    std::vector<std::uint8_t> bound;
    const std::vector<QString>& texts = terms.texts();
    std::vector<std::uint8_t> always(texts.size(), 0);
    bool any_always = false;
    std::size_t longest = 0;
    for (std::uint32_t id = 0; id < texts.size(); ++id) {
        const QString& t = texts[id];
        if (t.isEmpty()) {
            always[id] = IN_TEXT | IN_NAME | IN_PATH | IN_LIBRARY | ANYWHERE;
            any_always = true;
        } else if (!holds_lone_surrogate(t)) {
            const QByteArray bytes = t.toUtf8();
            patterns.emplace_back(bytes.constData(), std::size_t(bytes.size()));
            longest = std::max(longest, patterns.back().size());
            text_of_pattern.push_back(id);
            bound.push_back(bound_to_word_start(t) ? 1 : 0);
        }
    }
    const TermMatcher m(patterns);
    const State* table = m.transitions();
    const std::uint16_t* classes = m.byte_classes();
    const State first_output = m.first_output();

    // Matches inside each folder and each library, once per distinct text.
    std::vector<std::uint8_t> scratch(texts.size(), 0);
    std::vector<std::uint32_t> touched;
    const auto find_inside = [&](const std::vector<Data::Piece>& pieces, std::uint8_t field,
                                 Inside& out) {
        out.begin.reserve(pieces.size() + 1);
        out.end_state.reserve(pieces.size());
        out.begin.push_back(0);
        for (const Data::Piece& piece : pieces) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(d.text.data() + piece.begin);
            State s = m.start();
            for (std::size_t k = 0; k < piece.size; ++k) {
                s = table[s + classes[bytes[k]]];
                if (s < first_output) continue;
                m.for_each_output(s, [&](std::size_t pattern) {
                    const std::size_t at = k + 1 - m.pattern_length(pattern);
                    std::uint8_t bits = ANYWHERE;
                    if (!bound[pattern] || d.word_start(piece, at)) bits |= IN_TEXT | field;
                    const std::uint32_t id = text_of_pattern[pattern];
                    if (scratch[id] == 0) touched.push_back(id);
                    scratch[id] |= bits;
                });
            }
            for (std::uint32_t id : touched) {
                out.found.push_back({id, scratch[id]});
                scratch[id] = 0;
            }
            touched.clear();
            out.begin.push_back(std::uint32_t(out.found.size()));
            out.end_state.push_back(s);
        }
    };
    Inside folders, libraries;
    find_inside(d.folders, IN_PATH, folders);
    if (stopped()) return answer;
    find_inside(d.libraries, IN_LIBRARY, libraries);

    std::vector<std::uint8_t> where = always;
    HitCollector hits(terms);
    const std::size_t row_count = d.rows.size();
    for (std::size_t i = 0; i < row_count; ++i) {
        if (i % CANCEL_CHECK_ROWS == 0 && stopped()) return answer;
        const Data::Row& row = d.rows[i];
        const Data::Piece& folder = d.folders[row.folder];
        const Data::Piece& library = d.libraries[row.library];

        const auto mark = [&](std::uint32_t id, std::uint8_t bits) {
            if (where[id] == 0) touched.push_back(id);
            where[id] |= bits;
        };
        for (std::uint32_t k = folders.begin[row.folder]; k < folders.begin[row.folder + 1]; ++k) {
            mark(folders.found[k].text, folders.found[k].bits);
        }
        for (std::uint32_t k = libraries.begin[row.library];
             k < libraries.begin[row.library + 1]; ++k) {
            mark(libraries.found[k].text, libraries.found[k].bits);
        }

        // Positions in the row's search text.
        const std::size_t name_end = row.name.size;
        const std::size_t path_begin = name_end + 1;
        const std::size_t rest_begin = path_begin + folder.size;
        const std::size_t path_end = rest_begin + row.rest.size;
        const std::size_t library_begin = path_end + 1;
        const auto word_start_at = [&](std::size_t at) {
            if (at < name_end) return d.word_start(row.name, at);
            if (at < path_begin) return true;
            if (at < rest_begin) return d.word_start(folder, at - path_begin);
            if (at < path_end) return d.word_start(row.rest, at - rest_begin);
            if (at < library_begin) return true;
            return d.word_start(library, at - library_begin);
        };
        const std::uint8_t name_bits = row.rest_repeats_name ? (IN_NAME | IN_PATH) : IN_NAME;
        const auto report = [&](State s, std::size_t end) {
            m.for_each_output(s, [&](std::size_t pattern) {
                const std::size_t begin = end - m.pattern_length(pattern);
                std::uint8_t bits = ANYWHERE;
                if (!bound[pattern] || word_start_at(begin)) {
                    bits |= IN_TEXT;
                    if (end <= name_end) {
                        bits |= name_bits;
                    } else if (begin >= library_begin) {
                        bits |= IN_LIBRARY;
                    } else if (begin >= path_begin && end <= path_end) {
                        bits |= IN_PATH;
                    }
                }
                mark(text_of_pattern[pattern], bits);
            });
        };
        // Reads `bytes` (at `offset` in the search text) from `s` to their end.
        const auto feed = [&](const char* bytes, std::size_t size, std::size_t offset, State& s) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes);
            State t = s;
            for (std::size_t k = 0; k < size; ++k) {
                t = table[t + classes[p[k]]];
                if (t >= first_output) [[unlikely]]
                    report(t, offset + k + 1);
            }
            s = t;
        };
        // Reads `bytes` only while a match may still have begun before them.
        const auto cross = [&](const char* bytes, std::size_t size, std::size_t offset,
                               State& s) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes);
            for (std::size_t k = 0; k < size && m.depth(s) > k; ++k) {
                s = table[s + classes[p[k]]];
                if (s >= first_output) report(s, offset + k + 1);
            }
        };

        const char* name_bytes = d.text.data() + row.name.begin;
        const char* folder_bytes = d.text.data() + folder.begin;
        const char* rest_bytes = d.text.data() + row.rest.begin;
        State s = m.start();
        feed(name_bytes, row.name.size, 0, s);
        const State after_name = s;
        feed(" ", 1, name_end, s);
        if (folder.size >= longest) {
            cross(folder_bytes, folder.size, path_begin, s);
            s = folders.end_state[row.folder];
        } else {
            feed(folder_bytes, folder.size, path_begin, s);
        }
        if (row.rest_repeats_name && row.name.size >= longest) {
            cross(rest_bytes, row.rest.size, rest_begin, s);
            s = after_name;
            feed(rest_bytes + row.name.size, row.rest.size - row.name.size,
                 rest_begin + row.name.size, s);
        } else {
            feed(rest_bytes, row.rest.size, rest_begin, s);
        }
        feed(" ", 1, path_end, s);
        cross(d.text.data() + library.begin, library.size, library_begin, s);

        if (!touched.empty() || any_always) {
            const std::optional<Verdict> verdict = terms.judge(where.data());
            if (verdict) {
                hits.add(i, *verdict, where.data(), d.stored(row.name), d.stored(folder),
                         d.stored(row.rest), d.stored(library), row.name.lowered != NONE,
                         d.matched(row.name));
            }
        }
        for (std::uint32_t id : touched) where[id] = always[id];
        touched.clear();
    }
    if (stopped()) return answer;
    answer.hits = hits.finish(limit);
    return answer;
}

SearchOutcome MemoryIndex::search_all(const QueryAnalysis& analysis) const {
    SearchAnswer answer = search(analysis);
    SearchOutcome outcome;
    outcome.index_empty = answer.index_empty;
    outcome.precise = std::move(answer.hits.precise);
    outcome.broad = std::move(answer.hits.broad);
    return outcome;
}

MemoryIndexStore::MemoryIndexStore(QString db_path) : db_path_(std::move(db_path)) {}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::get() {
    if (auto index = held()) return index;
    const std::lock_guard<std::mutex> loading(load_mutex_);
    if (auto index = held()) return index;  // loaded meanwhile
    std::shared_ptr<const MemoryIndex> index = MemoryIndex::load(db_path_);
    const std::lock_guard<std::mutex> lock(mutex_);
    index_ = index;
    return index;
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::reload() {
    const std::lock_guard<std::mutex> loading(load_mutex_);
    std::shared_ptr<const MemoryIndex> index = MemoryIndex::load(db_path_);
    std::shared_ptr<const MemoryIndex> old;  // freed after the lock, unless a search holds it
    const std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(index_, index);
    return index;
}

void MemoryIndexStore::drop() {
    std::shared_ptr<const MemoryIndex> old;
    const std::lock_guard<std::mutex> lock(mutex_);
    old.swap(index_);
}

}  // namespace tembrio
