/*
 * Turns a Failure into the text shown to the user. The code picks the sentence, and the failure's
 * values, kind and cause fill it in. A failure may carry another as its reason, whose text is
 * built by the same function and set into the outer sentence. Exceptions are first converted by
 * failure_of and then take the same path.
 */
#include "messages/failure_texts.h"

#include "index/index_failure.h"
#include "messages/index_failure_messages.h"
#include "messages/listening_failure_messages.h"
#include "messages/metadata_failure_messages.h"
#include "messages/segmenter_failure_messages.h"
#include "messages/settings_failure_messages.h"

namespace tembrio {

namespace {

// Calls back into failure_text, so a chain of reasons is worded from the innermost outwards. The
// recursion ends at a failure without a reason, which gives an empty string here.
QString reason_text(const Failure& failure) {
    return failure.reason ? failure_text(*failure.reason) : QString();
}

}  // namespace

// Values are read by position, and their meaning depends on the code. So does kind: it is cast to
// IndexStep, IndexFileFault, MetadataStep, ListeningStep or SegmenterDataFault according to the
// case, so whoever builds a Failure must set kind from the enum its code is read with here.
QString failure_text(const Failure& f) {
    using Code = Failure::Code;
    switch (f.code) {
        case Code::words:
            // The text is already complete and passes through unchanged.
            return f.value(0);
        case Code::index_engine:
            // Value 0 belongs to the wording of the index step, so the engine's detail is value 1.
            // The metadata and listening steps take no value, and there the detail is value 0.
            return sqlite_failure_text(index_step_text(IndexStep(f.kind), f.value(0)),
                                       SqliteCause(f.cause), f.value(1));
        case Code::index_out_of_memory:
            return sqlite_out_of_memory_text(index_step_text(IndexStep(f.kind), f.value(0)));
        case Code::index_constraint:
            return sounds_constraint_text(index_step_text(IndexStep(f.kind), f.value(0)),
                                          f.value(1));
        case Code::index_file_fault:
            return index_file_fault_text(IndexFileFault(f.kind), f.value(0), f.value(1));
        case Code::damaged_not_moved:
            return damaged_index_not_moved_text(reason_text(f));
        case Code::companion_not_moved:
            return companion_not_moved_text(f.value(0), f.value(1));
        case Code::metadata_engine:
            return sqlite_failure_text(metadata_step_text(MetadataStep(f.kind)),
                                       SqliteCause(f.cause), f.value(0));
        case Code::metadata_out_of_memory:
            return sqlite_out_of_memory_text(metadata_step_text(MetadataStep(f.kind)));
        case Code::listening_engine:
            return sqlite_failure_text(listening_step_text(ListeningStep(f.kind)),
                                       SqliteCause(f.cause), f.value(0));
        case Code::listening_out_of_memory:
            return sqlite_out_of_memory_text(listening_step_text(ListeningStep(f.kind)));
        case Code::folder_not_made:
            return folder_not_made_text(f.value(0), reason_text(f));
        case Code::invalid_json_value:
            return invalid_json_value_text();
        case Code::json_not_written:
            return json_not_written_text(f.value(0));
        case Code::settings_file_busy:
            // Value 1 is a number carried as text; toInt gives 0 when it does not parse.
            return settings_file_busy_text(f.value(0), f.value(1).toInt());
        case Code::lock_file_not_made:
            return lock_file_not_made_text(f.value(0), reason_text(f));
        case Code::file_not_written:
            return file_not_written_text(f.value(0), reason_text(f));
        case Code::unreadable_not_kept:
            return unreadable_not_kept_text(f.value(0), reason_text(f));
        case Code::file_not_replaced:
            return file_not_replaced_text(f.value(0), f.value(1), reason_text(f));
        case Code::not_renamed:
            return not_renamed_text(f.value(0), f.value(1));
        case Code::folder_missing:
            return file_failure_cause_text(FileFailureCause::folder_missing, f.value(0));
        case Code::read_only_disk:
            return file_failure_cause_text(FileFailureCause::read_only_disk);
        case Code::disk_full:
            return file_failure_cause_text(FileFailureCause::disk_full);
        case Code::unknown_cause:
            return file_failure_cause_text(FileFailureCause::unknown);
        case Code::no_permission:
            return no_permission_text();
        case Code::file_in_folder_place:
            return file_in_folder_place_text(f.value(0));
        case Code::folder_still_missing:
            return folder_still_missing_text();
        case Code::segmenter_data_damaged:
            return segmenter_data_damaged_text(f.value(0), SegmenterDataFault(f.kind));
        case Code::segmenter_data_missing:
            return segmenter_data_missing_text(f.value(0));
        case Code::segmenter_data_unreadable:
            return segmenter_data_unreadable_text(f.value(0), f.value(1));
    }
    // The switch has no default, so compilers can warn when a new code lacks a case. A code
    // outside the listed ones ends here and shows its first value.
    return f.value(0);
}

QString failure_text(const std::exception& error) { return failure_text(failure_of(error)); }

}  // namespace tembrio
