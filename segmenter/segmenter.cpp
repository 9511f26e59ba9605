#include "segmenter/segmenter.h"

#include <QCoreApplication>
#include <QDir>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/executable_location.h"
#include "segmenter/hmm_cut.h"
#include "segmenter/segmenter_data.h"
#include "segmenter/segmenter_model.h"

namespace tembrio {

namespace sd = segmenter_data;

namespace {

// What a character of a block to cut is, for keeping Latin runs whole.
enum Kind : std::uint8_t { KIND_HAN = 0, KIND_ALNUM = 1, KIND_SIGN = 2 };

inline bool is_han(char16_t c) { return c >= sd::EMIT_FIRST && c <= sd::EMIT_LAST; }

inline bool is_alnum(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

inline bool is_digit(char16_t c) { return c >= '0' && c <= '9'; }

inline Kind kind_of(char16_t c) {
    return is_han(c) ? KIND_HAN : is_alnum(c) ? KIND_ALNUM : KIND_SIGN;
}

// Latin letters and digits beyond ASCII: letters of the Latin script ("é", full-width "ａ"),
// decimal digits of any script ("１") and combining marks. The method cuts these one by one.
bool is_other_latin(char32_t c) {
    if (c < 0x80) return false;
    return QChar::isDigit(c) || QChar::isMark(c) ||
           (QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin);
}

bool is_any_latin(char32_t c) { return c < 0x80 ? is_alnum(char16_t(c)) : is_other_latin(c); }

bool has_other_latin(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 && !is_han(c) && !ch.isSurrogate() && is_other_latin(c)) return true;
    }
    // Astral characters are checked whole.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() &&
            is_other_latin(QChar::surrogateToUcs4(text[i], text[i + 1])))
            return true;
    return false;
}

char32_t first_code_point(const QString& s) {
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s[0].unicode();
}

char32_t last_code_point(const QString& s) {
    const qsizetype n = s.size();
    if (n >= 2 && s[n - 2].isHighSurrogate() && s[n - 1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[n - 2], s[n - 1]);
    return s[n - 1].unicode();
}

// Joins neighbouring items that meet between two Latin letters or digits, so that runs holding
// letters beyond ASCII ("café", "ｌｅａｄ") are whole too. ASCII runs are whole already, so
// only such runs are joined.
void join_latin_neighbours(QStringList& items) {
    qsizetype kept = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (kept > 0 && is_any_latin(last_code_point(items[kept - 1])) &&
            is_any_latin(first_code_point(items[i])))
            items[kept - 1] += items[i];
        else
            items[kept++] = items[i];
    }
    items.resize(kept);
}

// Scratch space of the cuts made on one thread, reused across their blocks.
struct Scratch {
    std::vector<double> prob;
    std::vector<int> next;
    HmmScratch hmm;
};

}  // namespace

struct Segmenter::Impl {
    SegmenterModel model;

    // Scratch spaces of finished cuts, lent to the next ones: a cut on any thread takes one and
    // gives it back, so there are never more than the cuts running at once. (Not thread_local:
    // MinGW's emulated TLS frees a thread's storage before its thread_local destructors run,
    // and a fault there at thread exit can leave the process unable to end.)
    std::mutex spare_mutex;
    std::vector<std::unique_ptr<Scratch>> spare;

    std::unique_ptr<Scratch> take_scratch() {
        {
            const std::lock_guard<std::mutex> lock(spare_mutex);
            if (!spare.empty()) {
                std::unique_ptr<Scratch> kept = std::move(spare.back());
                spare.pop_back();
                return kept;
            }
        }
        return std::make_unique<Scratch>();
    }
    void give_back(std::unique_ptr<Scratch> scratch) {
        const std::lock_guard<std::mutex> lock(spare_mutex);
        spare.push_back(std::move(scratch));
    }

    void cut_block(const QString& text, int begin, int end, QStringList& out, Scratch& scratch,
                   const UserWords* user_words) const;
    // Fills scratch.prob and scratch.next with the route over s[0, n).
    void route(const char16_t* s, int n, Scratch& scratch, const UserWords* user_words) const;
    void flush_singles(const QString& text, int begin, int end, QStringList& out,
                       Scratch& scratch) const;
    void cut_unknown(const QString& text, int begin, int end, QStringList& out,
                     Scratch& scratch) const;
    void cut_latin(const QString& text, int begin, int end, QStringList& out) const;
};

// One block of characters to cut (Chinese ideographs, ASCII letters and digits, and the signs
// +#&._%-): the maximum-probability route over the graph of dictionary words, with runs of
// single characters handed on to flush_singles().
void Segmenter::Impl::route(const char16_t* s, int n, Scratch& scratch,
                            const UserWords* user_words) const {
    // A word may only be used where it keeps Latin runs whole and apart: a word of Chinese
    // ideographs or of signs alone is fine; a word with letters or digits must start and end a
    // run, hold no ideograph, and hold signs only singly between two runs ("AT&T").
    bool all_han = true;
    for (int i = 0; i < n && all_han; ++i) all_han = is_han(s[i]);
    auto allowed = [&](int from, int last) {
        if (all_han) return true;
        bool han = false, alnum = false, sign = false;
        for (int i = from; i <= last; ++i) {
            const Kind k = kind_of(s[i]);
            han |= k == KIND_HAN;
            alnum |= k == KIND_ALNUM;
            sign |= k == KIND_SIGN;
        }
        if (!alnum) return !(han && sign);
        if (han || !is_alnum(s[from]) || !is_alnum(s[last])) return false;
        if ((from > 0 && is_alnum(s[from - 1])) || (last + 1 < n && is_alnum(s[last + 1])))
            return false;
        for (int i = from + 1; i < last; ++i)
            if (!is_alnum(s[i]) && !(is_alnum(s[i - 1]) && is_alnum(s[i + 1]))) return false;
        return true;
    };

    // route[idx] = max over the words s[idx..x] of (log P(word) + route[x + 1], x).
    scratch.prob.assign(std::size_t(n) + 1, 0.0);
    scratch.next.assign(std::size_t(n) + 1, 0);
    double* prob = scratch.prob.data();
    int* next = scratch.next.data();
    for (int idx = n - 1; idx >= 0; --idx) {
        bool found = false;
        double best = 0;
        int best_last = idx;
        std::uint32_t node = 0;
        for (int i = idx; i < n; ++i) {
            node = model.child(node, s[i]);
            if (node == 0) break;
            if (model.is_word_node(node) && allowed(idx, i)) {
                const double p = model.weight(node) + prob[i + 1];
                if (!found || p >= best) {  // later ends win ties
                    best = p;
                    best_last = i;
                    found = true;
                }
            }
        }
        if (user_words != nullptr) {
            // The user's words starting here, shortest first, as further dictionary words.
            const int longest = std::min(user_words->max_length(), n - idx);
            for (int length = 2; length <= longest; ++length) {
                const double* w = user_words->find(std::u16string_view(s + idx, length));
                if (w == nullptr || !allowed(idx, idx + length - 1)) continue;
                const double p = *w + prob[idx + length];
                if (!found || p > best || (p == best && idx + length - 1 >= best_last)) {
                    best = p;
                    best_last = idx + length - 1;
                    found = true;
                }
            }
        }
        if (!found) {
            const std::uint32_t single = model.root[s[idx]];
            const double w = (single != 0 && model.is_word_node(single)) ? model.weight(single)
                                                                        : model.neg_log_total;
            best = w + prob[idx + 1];
            best_last = idx;
        }
        prob[idx] = best;
        next[idx] = best_last + 1;
    }
}

void Segmenter::Impl::cut_block(const QString& text, int begin, int end, QStringList& out,
                                Scratch& scratch, const UserWords* user_words) const {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16()) + begin;
    const int n = end - begin;
    route(s, n, scratch, user_words);
    const int* next = scratch.next.data();

    int x = 0;
    int singles = -1;
    while (x < n) {
        const int y = next[x];
        if (y - x == 1) {
            if (singles < 0) singles = x;
        } else {
            if (singles >= 0) {
                flush_singles(text, begin + singles, begin + x, out, scratch);
                singles = -1;
            }
            out.append(text.mid(begin + x, y - x));
        }
        x = y;
    }
    if (singles >= 0) flush_singles(text, begin + singles, begin + n, out, scratch);
}

// A run of characters the route took one by one: a lone one is an item; a run that is itself a
// dictionary word stays single characters (Latin runs kept whole); any other run is unknown text.
void Segmenter::Impl::flush_singles(const QString& text, int begin, int end, QStringList& out,
                                    Scratch& scratch) const {
    if (end - begin == 1) {
        out.append(text.mid(begin, 1));
        return;
    }
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    if (!model.is_word(s + begin, end - begin)) {
        cut_unknown(text, begin, end, out, scratch);
        return;
    }
    for (int i = begin; i < end;) {
        int j = i + 1;
        if (is_alnum(s[i]))
            while (j < end && is_alnum(s[j])) ++j;
        out.append(text.mid(i, j - i));
        i = j;
    }
}

// Unknown text: Chinese runs go to the HMM, the rest is cut into Latin runs and what lies
// between them.
void Segmenter::Impl::cut_unknown(const QString& text, int begin, int end, QStringList& out,
                                  Scratch& scratch) const {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    int i = begin;
    while (i < end) {
        int j = i + 1;
        const bool han = is_han(s[i]);
        while (j < end && is_han(s[j]) == han) ++j;
        if (han)
            cut_hmm(model, text, i, j, out, scratch.hmm);
        else
            cut_latin(text, i, j, out);
        i = j;
    }
}

// Letters and digits with an optional decimal part ("3.5") are one item; each stretch between
// two such items is one item. A decimal part takes the rest of its run with it ("0.1pl2"), and
// a trailing "%" stays apart, so runs are never cut and never joined to a sign after them.
void Segmenter::Impl::cut_latin(const QString& text, int begin, int end, QStringList& out) const {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    int gap = begin;
    int i = begin;
    while (i < end) {
        if (!is_alnum(s[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < end && is_alnum(s[j])) ++j;
        if (j + 1 < end && s[j] == '.' && is_digit(s[j + 1])) {
            int k = j + 1;
            while (k < end && is_alnum(s[k])) ++k;
            j = k;
        }
        if (i > gap) out.append(text.mid(gap, i - gap));
        out.append(text.mid(i, j - i));
        gap = j;
        i = j;
    }
    if (end > gap) out.append(text.mid(gap, end - gap));
}

Segmenter::Segmenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Segmenter::~Segmenter() = default;

QString Segmenter::data_file_name() { return QString::fromLatin1(sd::FILE_NAME); }

QString Segmenter::default_data_dir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    const QString dir = executable_directory();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

std::unique_ptr<Segmenter> Segmenter::load(const QString& data_dir) {
    auto impl = std::make_unique<Impl>();
    impl->model.open(QDir(data_dir).filePath(data_file_name()));
    return std::unique_ptr<Segmenter>(new Segmenter(std::move(impl)));
}

const Segmenter& Segmenter::shared() {
    // A throwing initialiser leaves the static uninitialised, so the next call tries again.
    static const std::unique_ptr<Segmenter> instance = load(default_data_dir());
    return *instance;
}

QStringList Segmenter::cut(const QString& text) const { return cut(text, nullptr); }

QStringList Segmenter::cut(const QString& text, const UserWords& user_words) const {
    return cut(text, user_words.empty() ? nullptr : &user_words);
}

const double* UserWords::find(std::u16string_view word) const {
    const auto it = weights_.find(std::u16string(word));
    return it == weights_.end() ? nullptr : &it->second;
}

UserWords Segmenter::user_words(const QStringList& words) const {
    const SegmenterModel& model = impl_->model;
    UserWords made;
    Scratch scratch;
    for (const QString& word : words) {
        const char16_t* s = reinterpret_cast<const char16_t*>(word.utf16());
        const int n = int(word.size());
        if (n < 2) continue;
        bool han = true;
        for (int i = 0; i < n && han; ++i) han = is_han(s[i]);
        if (!han) continue;
        // log P of the route over the word alone, without user words.
        impl_->route(s, n, scratch, nullptr);
        const double route_log_p = scratch.prob[0];
        // freq = floor(total * P(route)) + 1; weight = log(freq) - log(total).
        const double freq = std::floor(std::exp(route_log_p - model.neg_log_total)) + 1.0;
        double weight = std::log(freq) + model.neg_log_total;
        std::uint32_t node = 0;
        for (int i = 0; i < n && (i == 0 || node != 0); ++i) node = model.child(node, s[i]);
        if (node != 0 && model.is_word_node(node))
            weight = std::max(weight, model.weight(node));
        const std::u16string key(s, std::size_t(n));
        const auto [it, inserted] = made.weights_.emplace(key, weight);
        if (!inserted) continue;
        made.max_length_ = std::max(made.max_length_, n);
    }
    return made;
}

QStringList Segmenter::cut(const QString& text, const UserWords* user_words) const {
    QStringList out;
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    struct Lent {
        Impl& impl;
        std::unique_ptr<Scratch> scratch;
        ~Lent() { impl.give_back(std::move(scratch)); }
    } lent{*impl_, impl_->take_scratch()};
    Scratch& scratch = *lent.scratch;
    int i = 0;
    while (i < n) {
        if (sd::is_block_char(u[i])) {
            int j = i + 1;
            while (j < n && sd::is_block_char(u[j])) ++j;
            impl_->cut_block(text, i, j, out, scratch, user_words);
            i = j;
            continue;
        }
        // Outside blocks every character is an item of its own; "\r\n" is one item, and a
        // surrogate pair is one character.
        int len = 1;
        if ((u[i] == '\r' && i + 1 < n && u[i + 1] == '\n') ||
            (QChar::isHighSurrogate(u[i]) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])))
            len = 2;
        out.append(text.mid(i, len));
        i += len;
    }
    if (has_other_latin(text)) join_latin_neighbours(out);
    return out;
}

}  // namespace tembrio
