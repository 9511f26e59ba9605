// The user's terms file at the size limit: reading it and building the search's dictionary from
// it (the segmenter's user words included), as the search worker does after the file changed.
//   - time per read / build;
//   - counters file_mb, peak_rss_mb, and peak_over_file: the peak growth of the process's
//     resident memory during the benchmark, as a multiple of the file's size (run one benchmark
//     per process, with --benchmark_filter, for a peak of its own).
#include <benchmark/benchmark.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "messages/settings_messages.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "settings/custom_terms_file.h"

namespace {

// The process's peak resident memory; 0 where it is not measured (Windows).
double peak_rss_mb() {
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

// A file just under MAX_CUSTOM_TERMS_BYTES of distinct keys with two terms each, in the form a
// person would write: {"key0000001 word": ["term 1 alpha", "other 1 beta"], ...}.
const QString& terms_file() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("custom_terms.json"));
        QByteArray text = "{";
        for (int i = 0;; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray member = (i ? ", \"key" : "\"key") + n.rightJustified(7, '0') +
                                      " word\": [\"term " + n + " alpha\", \"other " + n +
                                      " beta\"]";
            if (text.size() + member.size() + 1 > tembrio::MAX_CUSTOM_TERMS_BYTES) break;
            text += member;
        }
        text += "}";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) std::abort();
        return file;
    }();
    return path;
}

void set_counters(benchmark::State& state, double peak_before_mb) {
    const double file_mb = double(QFile(terms_file()).size()) / 1048576.0;
    state.counters["file_mb"] = file_mb;
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["peak_over_file"] = (peak_rss_mb() - peak_before_mb) / file_mb;
}

void BM_read_custom_terms(benchmark::State& state) {
    const QString& file = terms_file();
    const double before = peak_rss_mb();
    for (auto _ : state) {
        const tembrio::CustomTerms terms = tembrio::read_custom_terms(file);
        if (terms.malformed()) {
            const QString problem = tembrio::terms_file_problem_text(terms.problem);
            state.SkipWithError(problem.toStdString().c_str());
        }
        benchmark::DoNotOptimize(terms.rows.size());
    }
    set_counters(state, before);
}
BENCHMARK(BM_read_custom_terms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_build_search_dictionary(benchmark::State& state) {
    const QString& file = terms_file();
    const double before = peak_rss_mb();
    for (auto _ : state) {
        const tembrio::SearchDictionary dictionary = tembrio::load_search_dictionary(file);
        if (!dictionary.problem_text.isEmpty()) {
            state.SkipWithError(dictionary.problem_text.toStdString().c_str());
        }
        benchmark::DoNotOptimize(dictionary.dictionary->user_words());
    }
    set_counters(state, before);
}
BENCHMARK(BM_build_search_dictionary)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
