// The search over a realistic index of 100,000 instruments, for every navigation preset.
//
// Per search it measures:
//   (a) reading the rows: visit_sound_rows with a callback that only touches them, and a bare
//       sqlite3 step loop, the engine's own floor;
//   (b) the floor of reading and lower-casing them: ASCII bytes lower-cased in place with the
//       Unicode mapping for fields holding other bytes (and, for comparison, QString::toLower
//       on every field, and read_sounds, which builds a SoundEntry per row);
//   (c) analysis, scoring and sorting, over rows already in memory (RowRanker);
//   (a)+(c) the whole search as the window runs it: analyze_query, then search_index, which
//       scores the rows as it reads them.
// Filling the result tree is measured by bench_result_tree.
//
// The index is generated once into the temporary folder and reused by later runs. A summary
// table at the end gives (a), (b), (c) and the whole search per preset, and the ratio of the
// whole search to the bare read (per preset, their median and the largest). On a shared
// machine the load changes while the benchmarks run one after another; for the ratios, run
//   bench_search --benchmark_filter='read_rows|^search/' --benchmark_repetitions=5
//                --benchmark_enable_random_interleaving=true
// which spreads the repetitions of all of them over the run and keeps the medians. `--verify` first checks, for every preset, that search_index
// gives exactly what rank_entries gives over read_sounds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "search/index_search.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/scoring.h"
#include "sound_index_generator.h"

namespace {

using namespace tembrio;

constexpr std::size_t ROW_COUNT = 100000;

bool with_metadata = false;  // --metadata: stored metadata on every other row

const QString& db_path() {
    static const QString path = QDir::temp().filePath(
        QStringLiteral("tembrio-bench-search-%1%2-v1.db")
            .arg(ROW_COUNT)
            .arg(with_metadata ? QStringLiteral("-metadata") : QString()));
    return path;
}

std::vector<QString> presets() {
    std::vector<QString> all;
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) all.push_back(preset);
    }
    return all;
}

// ---- (a) reading ----

void BM_read_rows(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        visit_sound_rows(db_path(), [&](const SoundRowView& row) {
            bytes += row.name.size() + row.path.size() + row.library.size();
        });
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_read_sqlite_steps(benchmark::State& state) {
    const QByteArray file = db_path().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, path, library FROM sounds", -1, &select, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < 3; ++column) {
                benchmark::DoNotOptimize(sqlite3_column_text(select, column));
                bytes += std::size_t(sqlite3_column_bytes(select, column));
            }
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- (b) reading and lower-casing ----

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void lower_into(std::string_view text, std::string& out) {
    if (is_ascii(text)) {
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        }
    } else {
        const QByteArray lowered =
            QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toUtf8();
        out.assign(lowered.constData(), std::size_t(lowered.size()));
    }
}

void BM_read_and_lower_bytes(benchmark::State& state) {
    std::string name, path, library;
    for (auto _ : state) {
        std::size_t bytes = 0;
        visit_sound_rows(db_path(), [&](const SoundRowView& row) {
            lower_into(row.name, name);
            lower_into(row.path, path);
            lower_into(row.library, library);
            bytes += name.size() + path.size() + library.size();
        });
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_read_and_lower_qstrings(benchmark::State& state) {
    for (auto _ : state) {
        qsizetype chars = 0;
        visit_sound_rows(db_path(), [&](const SoundRowView& row) {
            for (std::string_view field : {row.name, row.path, row.library}) {
                const QString lowered =
                    QString::fromUtf8(field.data(), qsizetype(field.size())).toLower();
                chars += lowered.size();
            }
        });
        benchmark::DoNotOptimize(chars);
    }
}

void BM_read_sounds(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<SoundEntry> entries = read_sounds(db_path());
        benchmark::DoNotOptimize(entries.data());
    }
}

// The metadata texts of the index (--metadata): reading them all, and finding the text of
// every row by its path, as search_index does.
void BM_read_metadata_texts(benchmark::State& state) {
    std::size_t held = 0;
    for (auto _ : state) {
        const MetadataTexts metadata = MetadataTexts::read(db_path());
        held = metadata.size();
        benchmark::DoNotOptimize(&metadata);
    }
    state.counters["texts"] = double(held);
}

void BM_find_metadata_texts(benchmark::State& state) {
    const MetadataTexts metadata = MetadataTexts::read(db_path());
    std::vector<std::string> paths;
    visit_sound_rows(db_path(), [&](const SoundRowView& row) { paths.emplace_back(row.path); });
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& path : paths) found += metadata.find(path).empty() ? 0 : 1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// ---- (c) analysis, scoring and sorting over rows in memory ----

struct MemoryRows {
    std::vector<std::string> name, path, library;
    std::vector<bool> library_is_null;
};

const MemoryRows& memory_rows() {
    static const MemoryRows rows = [] {
        MemoryRows r;
        visit_sound_rows(db_path(), [&](const SoundRowView& row) {
            r.name.emplace_back(row.name);
            r.path.emplace_back(row.path);
            r.library.emplace_back(row.library);
            r.library_is_null.push_back(row.library_is_null);
        });
        return r;
    }();
    return rows;
}

void set_hit_counters(benchmark::State& state, const SearchOutcome& outcome) {
    state.counters["precise"] = double(outcome.precise.size());
    state.counters["broad"] = double(outcome.broad.size());
}

void BM_rank_in_memory(benchmark::State& state, const QString& preset) {
    const MemoryRows& rows = memory_rows();
    SearchOutcome outcome;
    for (auto _ : state) {
        const QueryAnalysis analysis = analyze_query(preset);
        RowRanker ranker(analysis);
        SoundRowView view;
        for (std::size_t i = 0; i < rows.name.size(); ++i) {
            view.name = rows.name[i];
            view.path = rows.path[i];
            view.library = rows.library[i];
            view.library_is_null = rows.library_is_null[i];
            ranker.add_row(view);
        }
        outcome = ranker.finish();
        benchmark::DoNotOptimize(outcome.precise.data());
    }
    set_hit_counters(state, outcome);
}

void BM_analysis(benchmark::State& state, const QString& preset) {
    for (auto _ : state) {
        const QueryAnalysis analysis = analyze_query(preset);
        benchmark::DoNotOptimize(&analysis);
    }
}

// ---- (a)+(c) the whole search ----

void BM_search(benchmark::State& state, const QString& preset) {
    SearchOutcome outcome;
    for (auto _ : state) {
        outcome = search_index(db_path(), analyze_query(preset));
        benchmark::DoNotOptimize(outcome.precise.data());
    }
    set_hit_counters(state, outcome);
}

// The plain path (a SoundEntry per row, QString::contains per term), for comparison.
void BM_search_plain(benchmark::State& state, const QString& preset) {
    SearchOutcome outcome;
    for (auto _ : state) {
        outcome = rank_entries(analyze_query(preset), read_sounds(db_path()));
        benchmark::DoNotOptimize(outcome.precise.data());
    }
    set_hit_counters(state, outcome);
}

bool same(const std::vector<ScoredResult>& a, const std::vector<ScoredResult>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ScoredResult& x = a[i];
        const ScoredResult& y = b[i];
        if (x.name != y.name || x.path != y.path || x.library != y.library || x.score != y.score ||
            x.bucket != y.bucket || x.matched_category != y.matched_category ||
            x.matched_support != y.matched_support || x.matched_phrases != y.matched_phrases ||
            x.matched_negative != y.matched_negative) {
            return false;
        }
    }
    return true;
}

bool verify_presets() {
    const std::vector<SoundEntry> entries = read_sounds(db_path());
    const MetadataTexts metadata = MetadataTexts::read(db_path());
    std::vector<QString> texts;
    for (const SoundEntry& e : entries) {
        const std::string_view text = metadata.find(e.path.toStdString());
        texts.push_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    bool all_same = true;
    for (const QString& preset : presets()) {
        const QueryAnalysis analysis = analyze_query(preset);
        const SearchOutcome fast = search_index(db_path(), analysis);
        const SearchOutcome plain = rank_entries(analysis, entries, texts);
        const bool ok = same(fast.precise, plain.precise) && same(fast.broad, plain.broad);
        std::printf("verify %-12s precise %6zu broad %6zu %s\n", preset.toUtf8().constData(),
                    fast.precise.size(), fast.broad.size(), ok ? "same" : "DIFFERENT");
        all_same = all_same && ok;
    }
    return all_same;
}

// Keeps each benchmark's real time per iteration (ms) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // CPU time: the machine may be shared, and a search runs on one thread. With
        // repetitions the median is kept.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedCPUTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
                times_[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void print_summary() const {
        auto time = [&](const std::string& name) {
            const auto found = times_.find(name);
            return found == times_.end() ? -1.0 : found->second;
        };
        const double read = time("read_rows");
        const double lower = time("read_and_lower_bytes");
        if (read <= 0) return;
        std::printf(
            "\nper search, CPU ms (100,000 rows): (a) read %.1f (bare sqlite3 loop %.1f), "
            "(b) read + lower-case %.1f (with QString::toLower %.1f)\n",
            read, time("read_sqlite_steps"), lower, time("read_and_lower_qstrings"));
        std::printf("%-14s %8s %8s %10s %12s\n", "preset", "(c)", "analysis", "(a)+(c)",
                    "whole/(a)");
        double worst = 0;
        std::vector<double> ratios;
        for (const QString& preset : presets()) {
            const std::string p = preset.toStdString();
            const double ranked = time("rank_in_memory/" + p);
            const double analysis = time("analysis/" + p);
            const double whole = time("search/" + p);
            if (whole < 0) continue;
            worst = std::max(worst, whole / read);
            ratios.push_back(whole / read);
            // Padding counts bytes; a CJK character takes three bytes and two columns.
            const int pad = 14 + int(preset.size());
            std::printf("%-*s %8.1f %8.3f %10.1f %12.2f\n", pad, p.c_str(), ranked, analysis, whole,
                        whole / read);
        }
        if (ratios.empty()) return;
        std::sort(ratios.begin(), ratios.end());
        const std::size_t n = ratios.size();
        const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
        std::printf("median whole search / bare read: %.2f\n", median);
        std::printf("largest whole search / bare read: %.2f\n", worst);
    }

private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool verify = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verify") == 0) {
            verify = true;
        } else if (std::strcmp(argv[i], "--metadata") == 0) {
            with_metadata = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    tembrio::bench::ensure_generated_index(db_path(), ROW_COUNT);
    if (with_metadata) tembrio::bench::ensure_generated_metadata(db_path());
    if (verify && !verify_presets()) return 1;

    benchmark::RegisterBenchmark("read_rows", BM_read_rows)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_sqlite_steps", BM_read_sqlite_steps)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_and_lower_bytes", BM_read_and_lower_bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_and_lower_qstrings", BM_read_and_lower_qstrings)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_sounds", BM_read_sounds)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_metadata_texts", BM_read_metadata_texts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("find_metadata_texts", BM_find_metadata_texts)
        ->Unit(benchmark::kMillisecond);
    const std::vector<QString> all = presets();
    for (const QString& preset : all) {
        const std::string p = preset.toStdString();
        benchmark::RegisterBenchmark(("analysis/" + p).c_str(), BM_analysis, preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("rank_in_memory/" + p).c_str(), BM_rank_in_memory, preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("search/" + p).c_str(), BM_search, preset)
            ->Unit(benchmark::kMillisecond);
    }
    for (const QString& preset : {all.front(), QStringLiteral("鼓组")}) {
        benchmark::RegisterBenchmark(("search_plain/" + preset.toStdString()).c_str(),
                                     BM_search_plain, preset)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
