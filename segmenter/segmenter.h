#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/failure.h"

namespace tembrio {

// Thrown when the segmenter's data files are missing or damaged; it carries what failed
// (segmenter/segmenter_failure.h), which names the file.
class SegmenterError : public FailureError {
public:
    using FailureError::FailureError;
};

// Words of the user's own that a cut keeps whole where the route allows, each with its weight
// (log probability). Made by Segmenter::user_words() for the segmenter that made it.
class UserWords {
public:
    bool empty() const { return weights_.empty(); }
    // The weight of `word`, if it is one of these words.
    const double* find(std::u16string_view word) const;
    // The length of the longest word, in UTF-16 code units.
    int max_length() const { return max_length_; }

private:
    friend class Segmenter;
    std::unordered_map<std::u16string, double> weights_;
    int max_length_ = 0;
};

// A Chinese word segmenter: maximum-probability route over a dictionary word graph, with an HMM
// for runs of characters the dictionary does not join. Immutable after loading, so one instance
// may be shared freely.
//
// Its answer keeps four promises: the items concatenate to the input; white space and
// punctuation are items of their own; a run of ASCII letters and digits is one item, apart from
// neighbouring Chinese text, white space and punctuation; the same text gives the same items.
class Segmenter {
public:
    // The shared instance, loaded once on first use from the data beside the executable.
    // Throws SegmenterError when the data cannot be loaded (and tries again on the next call).
    static const Segmenter& shared();

    // Loads from an explicit data folder. Throws SegmenterError.
    static std::unique_ptr<Segmenter> load(const QString& data_dir);

    // The name of the data file that load() reads from its folder.
    static QString data_file_name();

    // The folder shared() loads from: the executable's folder (the application's when an
    // application object exists), or the current folder when it cannot be determined.
    static QString default_data_dir();

    // Cuts `text` into items whose concatenation is `text` (accurate mode, HMM on).
    QStringList cut(const QString& text) const;
    // The same, with `user_words` as further dictionary words.
    QStringList cut(const QString& text, const UserWords& user_words) const;

    // User words for `words`. Only words of two or more Chinese ideographs (U+4E00..U+9FD5)
    // are taken; a single one is an item of its own anyway, and words with other characters
    // are left out. Each word gets the frequency jieba's suggest_freq gives a word that must
    // be cut whole: one more than total x P(the word's cut without it), where the cut is the
    // dictionary route over the word alone (or its dictionary frequency, if higher). That is
    // the least frequency with which the word, standing alone, is one item; within a longer
    // text it competes with its neighbours as any dictionary word does, so a dictionary word
    // that shares characters with it keeps them where its own cut is the likelier. The total
    // is not raised by the user's frequencies (jieba's add_word does raise it): text that holds
    // no user word is cut exactly as without them.
    UserWords user_words(const QStringList& words) const;

    ~Segmenter();
    Segmenter(const Segmenter&) = delete;
    Segmenter& operator=(const Segmenter&) = delete;

private:
    struct Impl;
    explicit Segmenter(std::unique_ptr<Impl> impl);
    QStringList cut(const QString& text, const UserWords* user_words) const;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
