#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace tembrio {

// Thrown when the segmenter's data files are missing or damaged; the message names the file.
class SegmenterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    ~Segmenter();
    Segmenter(const Segmenter&) = delete;
    Segmenter& operator=(const Segmenter&) = delete;

private:
    struct Impl;
    explicit Segmenter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
