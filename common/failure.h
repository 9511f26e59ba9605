#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>

// A failure as the core reports it: what failed, as a code, with the values its text names and
// the failure that caused it where one did. The core knows no user text; messages/ makes it
// (messages/failure_texts.h, failure_text).
namespace tembrio {

struct Failure {
    enum class Code {
        words,  // words from outside (a library, the system) given as they came: values[0]

        // The index database. `kind` is an IndexStep (or a MetadataStep for the metadata
        // tables), `cause` a SqliteCause (index/index_failure.h).
        index_engine,            // values: the step's path (may be empty), the engine's words
        index_out_of_memory,     // values: the step's path
        index_constraint,        // values: the step's path, the engine's words
        index_file_fault,        // kind: IndexFileFault; values: the path, the object's type
        damaged_not_moved,       // reason: why the damaged index could not be moved aside
        companion_not_moved,     // values: the companion file, where the index went
        metadata_engine,         // values: the engine's words
        metadata_out_of_memory,  // no values
        listening_engine,        // kind: ListeningStep; values: the engine's words
        listening_out_of_memory,  // kind: ListeningStep

        // The settings files (settings/settings_failure.h). Those with a reason give it as
        // a failure of the reason codes below.
        folder_not_made,      // values: the folder; reason
        invalid_json_value,   // no values
        json_not_written,     // values: the writer's words
        settings_file_busy,   // values: the file, the seconds waited
        lock_file_not_made,   // values: the lock file; reason
        file_not_written,     // values: the file; reason
        unreadable_not_kept,  // values: the file; reason
        file_not_replaced,    // values: the temporary file, the file; reason (words)
        not_renamed,          // values: the file, the name it was to get

        // Reasons.
        folder_missing,        // values: the folder
        read_only_disk,        // no values
        disk_full,             // no values
        unknown_cause,         // no values
        no_permission,         // no values
        file_in_folder_place,  // values: the file
        folder_still_missing,  // no values

        // The segmenter's data file (segmenter/segmenter_failure.h). kind: SegmenterDataFault.
        segmenter_data_damaged,     // values: the file
        segmenter_data_missing,     // values: the file
        segmenter_data_unreadable,  // values: the file, the system's words
    };
    Code code = Code::words;
    int kind = 0;   // the step or fault the code names (an enum of the reporting library)
    int cause = 0;  // what the user can do about it, where the code has one
    QStringList values;
    std::shared_ptr<const Failure> reason;

    QString value(qsizetype i) const { return values.value(i); }
};

Failure words_failure(const QString& words);
Failure failure_with_reason(Failure failure, Failure reason);

// A plain form naming the code and its values, for what() and the developer's log; the user's
// text is failure_text's.
std::string developer_text(const Failure& failure);

// The base of the core's exceptions: the failure each reports.
class FailureError : public std::runtime_error {
public:
    explicit FailureError(Failure failure);
    const Failure& what_failed() const { return *failure_; }

private:
    std::shared_ptr<const Failure> failure_;
};

// The failure an exception reports: a FailureError's own, or the words of any other.
Failure failure_of(const std::exception& error);

}  // namespace tembrio
