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
//   since). When it stops reaching back within the piece, the state after the piece is the one
//   its own pass from the start ended in (the longest suffix that starts a pattern lies inside
//   the piece); when it still reaches back at the piece's end, the crossing state is the state.
// - When the file part starts with the name (the same bytes and word starts), the matches inside
//   that start are the name's own, found in the name's pass; they count for the path as well.
//   The file part is read as a crossing up to the name's length and on from there.
// - Where a match lies is decided from its start and end in the row's search text, exactly as
//   index_search.cpp does; duplicates found by more than one pass set the same bits.
// - A metadata line with the bytes of a name is lower-cased with the same word starts, so its
#include "search/memory_index_matcher.h"

#include <algorithm>
#include <exception>
#include <span>
#include <thread>
#include <vector>

namespace tembrio {

using namespace memory_index_parts;

void MemoryIndex::Searcher::find_inside(std::span<const Data::Piece> pieces, std::uint8_t field,
                                        Inside& out) {
    // Many texts are matched in parts on several threads, then joined in order.
    constexpr std::size_t PIECES_PER_PART = 4096;
    const std::size_t parts = std::clamp<std::size_t>(
        pieces.size() / PIECES_PER_PART, 1,
        std::min<std::size_t>(MAX_PARTS, std::max(1u, std::thread::hardware_concurrency())));
    if (parts == 1) {
        find_inside(pieces, 0, pieces.size(), field, out);
        return;
    }
    const auto part_begin = [&](std::size_t t) { return pieces.size() * t / parts; };
    std::vector<Inside> found(parts);
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < parts; ++t) {
        workers.emplace_back([&, t] {
            try {
                find_inside(pieces, part_begin(t), part_begin(t + 1), field, found[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    try {
        find_inside(pieces, 0, part_begin(1), field, found[0]);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    std::size_t total = 0;
    for (const Inside& part : found) total += part.found.size();
    out.found.reserve(total);
    out.begin.reserve(pieces.size() + 1);
    out.end_state.reserve(pieces.size());
    out.begin.push_back(0);
    for (Inside& part : found) {
        const std::uint32_t offset = std::uint32_t(out.found.size());
        for (std::size_t k = 1; k < part.begin.size(); ++k) {
            out.begin.push_back(part.begin[k] + offset);
        }
        out.found.insert(out.found.end(), part.found.begin(), part.found.end());
        out.end_state.insert(out.end_state.end(), part.end_state.begin(), part.end_state.end());
        part = {};
    }
}

void MemoryIndex::Searcher::find_inside(std::span<const Data::Piece> all, std::size_t from,
                                        std::size_t to, std::uint8_t field, Inside& out) const {
    const TermMatcher& m = *matcher_;
    const auto pieces = std::span<const Data::Piece>(all.data() + from, to - from);
    std::vector<std::uint8_t> scratch(always_.size(), 0);
    std::vector<std::uint32_t> touched;
    out.begin.reserve(pieces.size() + 1);
    out.end_state.reserve(pieces.size());
    out.begin.push_back(0);
    for (const Data::Piece& piece : pieces) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(d_.text.data() + piece.begin);
        State s = m.start();
        for (std::size_t k = 0; k < piece.size; ++k) {
            s = table_[s + classes_[bytes[k]]];
            if (s < first_output_) continue;
            m.for_each_output(s, [&](std::size_t pattern) {
                const std::size_t at = k + 1 - m.pattern_length(pattern);
                std::uint8_t bits = ANYWHERE;
                if (!bound_[pattern] || d_.word_start(piece, at)) bits |= IN_TEXT | field;
                // A metadata text is no part of the search text: it counts there only.
                if (field == IN_METADATA) {
                    if (!(bits & IN_METADATA)) return;
                    bits = IN_METADATA;
                }
                const std::uint32_t id = text_of_pattern_[pattern];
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
}

void MemoryIndex::Searcher::match_row(std::size_t i) {
    const TermMatcher& m = *matcher_;
    const Insides& in = *in_;
    const Data::Row& row = d_.rows[i];
    const NameMatches& name_matches = in.name_matches[row.name];
    const Data::Piece& folder = d_.folders[row.folder];
    const Data::Piece& library = d_.libraries[row.library];

    // The matches inside the name count for the path too when the file part repeats it.
    const std::uint8_t name_extra = row.rest_repeats_name() ? IN_PATH : 0;
    // When a line of its metadata is the name, those of them a term bound to a word start may
    // take count there as well (as match_metadata counts a line that is a name).
    const std::uint8_t name_metadata = row.name_in_metadata() ? IN_METADATA : 0;
    for (std::uint32_t k = name_matches.found_begin; k < name_matches.found_end; ++k) {
        const Inside::Found& f = in.names.found[k];
        mark(f.text, (f.bits & IN_TEXT) ? f.bits | name_extra | name_metadata : f.bits);
    }
    for (std::uint32_t k = in.folders.begin[row.folder]; k < in.folders.begin[row.folder + 1];
         ++k) {
        mark(in.folders.found[k].text, in.folders.found[k].bits);
    }
    for (std::uint32_t k = in.libraries.begin[row.library]; k < in.libraries.begin[row.library + 1];
         ++k) {
        mark(in.libraries.found[k].text, in.libraries.found[k].bits);
    }

    // Positions in the row's search text.
    const std::size_t name_end = row.name_size;
    const std::size_t path_begin = name_end + 1;
    const std::size_t rest_begin = path_begin + folder.size;
    const std::size_t rest_size = row.suffix_size != NO_SUFFIX
                                      ? std::size_t(row.name_size) + row.suffix_size
                                      : std::size_t(d_.rests[row.rest].size);
    const std::size_t path_end = rest_begin + rest_size;
    const std::size_t library_begin = path_end + 1;
    const auto word_start_at = [&](std::size_t at) {
        if (at < name_end) return d_.word_start(d_.names[row.name], at);
        if (at < path_begin) return true;
        if (at < rest_begin) return d_.word_start(folder, at - path_begin);
        if (at < path_end) return d_.word_start(d_.rests[row.rest], at - rest_begin);
        if (at < library_begin) return true;
        return d_.word_start(library, at - library_begin);
    };
    const auto report = [&](State s, std::size_t end) {
        m.for_each_output(s, [&](std::size_t pattern) {
            const std::size_t begin = end - m.pattern_length(pattern);
            std::uint8_t bits = ANYWHERE;
            if (!bound_[pattern] || word_start_at(begin)) {
                bits |= IN_TEXT;
                if (end <= name_end) {
                    bits |= IN_NAME | name_extra;
                } else if (begin >= library_begin) {
                    bits |= IN_LIBRARY;
                } else if (begin >= path_begin && end <= path_end) {
                    bits |= IN_PATH;
                }
            }
            mark(text_of_pattern_[pattern], bits);
        });
    };
    // Reads `size` bytes (at `offset` in the search text) from `s` to their end.
    const auto feed = [&](const char* bytes, std::size_t size, std::size_t offset, State s) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes);
        for (std::size_t k = 0; k < size; ++k) {
            s = table_[s + classes_[p[k]]];
            if (s >= first_output_) [[unlikely]]
                report(s, offset + k + 1);
        }
        return s;
    };
    // Reads the bytes only while a match may still have begun before them; gives the state
    // after all `size` bytes when it still reaches back before them, else `own_end` (the
    // state after the bytes read from the start, which is then the same).
    const auto pass = [&](const char* bytes, std::size_t size, std::size_t offset, State s,
                          State own_end) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes);
        for (std::size_t k = 0; k < size; ++k) {
            if (m.depth(s) <= k) return own_end;
            s = table_[s + classes_[p[k]]];
            if (s >= first_output_) report(s, offset + k + 1);
        }
        return m.depth(s) > size ? s : own_end;
    };

    const auto rest_bytes = [&] { return d_.text.data() + d_.rests[row.rest].begin; };
    const State after_name = name_matches.end_state;
    State s = feed(" ", 1, name_end, after_name);
    s = pass(d_.text.data() + folder.begin, folder.size, path_begin, s,
             in.folders.end_state[row.folder]);
    if (row.rest_repeats_name()) {
        s = m.depth(s) > 0 ? pass(rest_bytes(), name_end, rest_begin, s, after_name) : after_name;
        const char* suffix = row.suffix_size != NO_SUFFIX ? row.suffix : rest_bytes() + name_end;
        s = feed(suffix, rest_size - name_end, rest_begin + name_end, s);
    } else {
        s = feed(rest_bytes(), rest_size, rest_begin, s);
    }
    s = feed(" ", 1, path_end, s);
    pass(d_.text.data() + library.begin, library.size, library_begin, s, s);
}

}  // namespace tembrio
