#include "listening/listening_phase.h"

#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "index/instrument_files.h"
#include "index/phase_pacing.h"
#include "listening/preview_audio.h"
#include "listening/preview_error.h"
#include "listening/sound_features.h"
#include "listening/sound_space.h"
#include "listening/sound_store.h"

namespace tembrio {

namespace {

// Rows written between two commits, at most; a batch is also committed after this long.
constexpr int BATCH_ROWS = 256;
constexpr auto BATCH_TIME = std::chrono::milliseconds(500);

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

struct Job {
    std::size_t entry;
    QString preview;
    std::int64_t size;
    std::int64_t modified;
};

struct Result {
    std::optional<SoundAnalysis> analysis;
    QString reason;  // when unreadable
};

Result analyse_preview(SoundAnalyser& analyser, const QString& preview) {
    Result result;
    try {
        const PreviewAudio audio = decode_preview(preview);
        result.analysis = analyser.analyse(audio.first, audio.second);
    } catch (const PreviewError& error) {
        result.reason = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        result.reason = QStringLiteral("试听文件太大，无法分析");
    }
    return result;
}

// Analyses the jobs on worker threads, in any order; the phase's thread takes the results in
// the jobs' order. Workers stop taking jobs once cancelled.
class Pipeline {
public:
    Pipeline(const std::vector<Job>& jobs, int threads, const std::atomic<bool>* cancel)
        : jobs_(jobs), results_(jobs.size()), ready_(jobs.size(), 0), cancel_(cancel) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pipeline() {
        stop_.store(true);
        for (std::thread& worker : workers_) worker.join();
    }

    // The result of job `i`, waiting for it; nothing once cancelled.
    std::optional<Result> take(std::size_t i) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return ready_[i] || stopped(); });
        if (!ready_[i]) return std::nullopt;
        return std::move(results_[i]);
    }

private:
    bool stopped() const {
        return stop_.load() || (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed));
    }
    void work() {
        SoundAnalyser analyser;
        for (;;) {
            if (stopped()) break;
            const std::size_t i = next_.fetch_add(1);
            if (i >= jobs_.size()) break;
            Result result = analyse_preview(analyser, jobs_[i].preview);
            {
                std::lock_guard lock(mutex_);
                results_[i] = std::move(result);
                ready_[i] = 1;
            }
            done_.notify_all();
        }
        // A cancelled wait must wake as well.
        done_.notify_all();
    }

    const std::vector<Job>& jobs_;
    std::vector<Result> results_;
    std::vector<char> ready_;
    const std::atomic<bool>* cancel_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
};

// Whether each instrument folder has a ".previews" folder, looked at once a folder: most
// libraries have none, and a look per instrument would cost a failed stat per file.
class PreviewFolders {
public:
    // The preview of `instrument` when the file exists (its size and time in `info`).
    QString find(const QString& instrument, QFileInfo& info) {
        const QString preview = preview_path(instrument, host_path_style());
        if (preview.isEmpty()) return {};
        const QString folder = containing_folder(preview, host_path_style());
        auto known = has_folder_.find(folder);
        if (known == has_folder_.end()) {
            known = has_folder_.emplace(folder, QFileInfo(folder).isDir()).first;
        }
        if (!known->second) return {};
        info = QFileInfo(preview);
        return info.isFile() ? preview : QString();
    }

private:
    std::unordered_map<QString, bool> has_folder_;
};

}  // namespace

ListeningOutcome run_listening_phase(const QString& db_path, const std::vector<SoundEntry>& entries,
                                     const ListeningControl& control, int busy_timeout_ms) {
    const FoundSounds found(entries);
    return run_listening_phase(db_path, found, found.size(), control, busy_timeout_ms);
}

ListeningOutcome run_listening_phase(const QString& db_path, const FoundSounds& found,
                                     std::size_t count, const ListeningControl& control,
                                     int busy_timeout_ms) {
    ListeningOutcome out;
    count = std::min(count, found.size());
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    SoundWriter writer(db_path, busy_timeout_ms);
    CommitBatches<SoundWriter> batches(writer, BATCH_ROWS, BATCH_TIME);
    std::unordered_map<std::string, StoredSoundState> states = writer.read_states();

    // The entries' paths by their hashes, without a copy of every path.
    const FoundPaths current(found, count);

    // Rows of instruments no longer indexed; those of a scan folder not found stay.
    std::optional<std::unordered_set<std::string>> indexed;  // read when first needed
    for (auto it = states.begin(); it != states.end();) {
        if (current.contains(it->first)) {
            ++it;
            continue;
        }
        if (!indexed) {
            indexed.emplace();
            visit_sound_rows(
                db_path, [&](const SoundRowView& row) { indexed->emplace(row.path); },
                busy_timeout_ms);
        }
        if (indexed->count(it->first)) {
            ++out.kept;
            ++it;
            continue;
        }
        batches.before_write();
        writer.remove(it->first);
        batches.wrote();
        ++out.removed;
        it = states.erase(it);
    }

    // Which previews changed: only those are opened.
    std::vector<Job> jobs;
    PreviewFolders preview_folders;
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled()) {
            batches.finish();
            out.cancelled = true;
            return out;
        }
        found.path_into(i, path);
        const auto stored = states.empty() ? states.end() : states.find(path);
        QFileInfo info;
        const QString preview = preview_folders.find(found.path(i), info);
        if (preview.isEmpty()) {
            ++out.without_preview;
            if (stored != states.end()) {
                batches.before_write();
                writer.remove(path);
                batches.wrote();
                ++out.removed;
            }
            continue;
        }
        const std::int64_t size = info.size();
        const std::int64_t modified = info.lastModified().toMSecsSinceEpoch();
        if (stored != states.end() && stored->second.size == size &&
            stored->second.modified == modified) {
            ++out.unchanged;
            continue;
        }
        jobs.push_back({i, preview, size, modified});
    }
    batches.finish();

    out.total = qsizetype(jobs.size());
    // The similar search's compact array, for the index as the phase leaves it (also when it
    // is stopped: what it committed stays). Without it a search reads the table instead.
    struct SpaceFile {
        const QString& db;
        int timeout;
        ~SpaceFile() {
            try {
                write_sound_space_file(db, timeout);
            } catch (const std::exception&) {
            }
        }
    } space_file{db_path, busy_timeout_ms};
    if (jobs.empty()) return out;
    int threads = control.threads > 0 ? control.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, int(std::min<std::size_t>(jobs.size(), 64)));
    Pipeline pipeline(jobs, threads, control.cancel);
    ProgressPace pace(control.progress_interval);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        std::optional<Result> result = pipeline.take(j);
        if (!result) {
            out.cancelled = true;
            break;
        }
        const Job& job = jobs[j];
        batches.before_write();
        if (result->analysis) {
            writer.put_analysed(found.path_utf8(job.entry), job.size, job.modified,
                                *result->analysis);
            ++out.analysed;
        } else {
            writer.put_unreadable(found.path_utf8(job.entry), job.size, job.modified,
                                  utf8(result->reason));
            out.unreadable.push_back({job.preview, result->reason});
        }
        ++out.done;
        batches.wrote();
        if (control.on_progress && pace.due()) control.on_progress({out.done, out.total});
    }
    batches.finish();
    return out;
}

}  // namespace tembrio
