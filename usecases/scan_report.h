#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "index/metadata_phase.h"
#include "index/scan_flow.h"
#include "listening/listening_phase.h"
#include "usecases/exit_class.h"

// The scan as a use case: the walk, the replacement of the index, the metadata phase and the
// listening phase over the rows written, and one report of how it ended for the window's two labels
// and tembrio-cli.
namespace tembrio {

// How the metadata phase that follows a written index ended.
struct MetadataRun {
    enum class Kind { not_run, done, cancelled, failed };
    Kind kind = Kind::not_run;
    MetadataOutcome outcome;
    QString error;  // the reason of a failed phase
    // The listening phase, run after a metadata phase that was not cancelled.
    enum class ListeningKind { not_run, done, cancelled, failed };
    ListeningKind listening_kind = ListeningKind::not_run;
    ListeningOutcome listening;
    QString listening_error;
};

// What the caller of a scan flow follows and how it stops it; everything is called on the
// thread that runs the flow.
// The phases after the index replacement, named as each begins.
enum class ScanPhase { listening, search_file };

struct ScanFlowControl {
    ScanRunControl scan;  // the walk and the replacement (its cancel flag stops the phase too)
    // The index holds the new rows (they can be searched from now on); the metadata phase
    // follows. `run` holds no rows.
    std::function<void(const ScanRun& run)> on_replaced;
    MetadataControl metadata;    // its cancel flag is the scan's
    ListeningControl listening;  // its cancel flag is the scan's
    // A later phase begins (the metadata phase begins with on_replaced).
    std::function<void(ScanPhase phase)> on_phase;
};

struct ScanFlowRun {
    ScanRun scan;  // without its rows
    MetadataRun metadata;
};

// Scans `folders` into the index at `db_path`, then reads the sound info of the rows written
// and analyses their previews (not those kept for missing folders: their files are not there
// to read).
ScanFlowRun run_scan_flow(const QStringList& folders, const QString& db_path,
                          ScanFlowControl control);

struct ScanReport {
    enum class Kind {
        no_folders,           // nothing to scan
        nothing_found,        // no instrument file below the folders: the index is untouched
        cancelled,            // stopped before the replacement: the index is untouched
        failed,               // the replacement failed: the previous rows remain
        written,              // the index holds the new rows, the metadata phase read on
        metadata_cancelled,   // written; the phase stopped, keeping what it read
        metadata_failed,      // written; the phase failed, keeping what it committed
        listening_cancelled,  // written, sound info read; the listening phase stopped
        listening_failed,     // written, sound info read; the listening phase failed
    };
    Kind kind = Kind::written;
    QString status;       // the status line (for tembrio-cli: standard output, or for a
                          // failure standard error)
    QString scan_status;  // the scan status line; empty: it keeps what it showed before
    // The sentence of the rows written (count, unindexable files, missing folders, a damaged
    // index moved aside), for every kind from written on; tembrio-cli prints it on standard
    // output also when the phase failed.
    QString written_text;
    // The previews that could not be analysed, one line each (tembrio-cli: standard error).
    QStringList unreadable_previews;
    QString box_title;  // a warning to show (nothing found); empty otherwise
    QString box_text;
    ExitClass exit_class = ExitClass::ok;
};

ScanReport no_folders_report();
// The texts once the index is replaced, before the metadata phase ends.
ScanReport index_replaced_report(const ScanRun& run);
// The texts of the whole scan.
ScanReport scan_report(const ScanRun& run, const MetadataRun& metadata);

}  // namespace tembrio
