// JobRunner: runs extraio's jobs, each an action with its input and its output, up to a number of
// them at once, each in its own thread as the host runs actions. Rows go through a RowWriter into
// the job's file (an OutputFile: renamed into place when the run ends, removed when a failed run
// wrote no row) or standard output; when several jobs write to standard output, each but the
// first writes to a temporary file that is copied out in job order, so outputs never interleave.
// Jobs run at most twice the thread count ahead of that copy, so few files are open whatever the
// count of jobs, and the first failed write to standard output stops every job (one message).
// The calling thread meanwhile shows the progress line (stderr a terminal that the rows do not go
// to, not quiet, run > 1 s). A job may hand its rows to a RowTarget (a database table) instead of
// writing them as text. With fewer files than threads, the threads left over format the files'
// rows while their actions run (ParallelRowWriter): one budget shared by the files as their rows
// need them, to which a file that ends gives its threads back; files that share it hold smaller
// batches, and only as many as the threads they got can use.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "cli/inputs/InputFiles.h"
#include "cli/module/FieldKinds.h"
#include "cli/outputs/RowTarget.h"
#include "cli/outputs/RowWatcher.h"
#include "cli/outputs/RowWriter.h"
#include "cli/parallel/ParallelRowWriter.h"
#include "host/ActionItem.h"

namespace extraio {

class CsvRowSource;

struct Job {
  ~Job() {
    delete action;
    delete kindsAction;
  }

  ActionItem* action = nullptr;        // owned; deleted when the run is over
  // Owned: a ReadAlteryx fieldInfo action of the same file. When set, the job runs it first (in
  // its own thread), fills kinds from its rows and hands them to the RowWriter; when that run
  // fails the job fails and the records run is not started.
  ActionItem* kindsAction = nullptr;
  FieldKinds kinds;
  bool hasKinds = false;               // kinds were learnt (or set by the caller)
  bool kindsFailed = false;            // the caller's run of kindsAction failed: so does the job
  RowSource* input = nullptr;          // feeds input pin 0 when set; not owned
  CsvRowSource* csvInput = nullptr;    // the same when it is a CSV source: errors and progress
  RowWatcher* watcher = nullptr;       // not owned
  long long inputRows = -1;            // rows of an in-memory input, for progress
  QString outputPath;                  // empty: standard output
  long long rowLimit = -1;             // at most this many rows, then the run is stopped; -1: all
  std::unique_ptr<SpooledInput> spool; // filled before the run (the action reads its file)
  QString messageName;                 // put in front of the action's message lines, when set
  RowTarget* target = nullptr;         // when set, the rows go here, not to a text output; not owned
  // When set and the run failed: a line that tells what the action's last message (given) means
  // for the user after that many rows, printed after it (an empty text prints nothing). Called
  // in the job's thread before its spool is removed.
  std::function<QString(const QString& message, long long rows)> explainFailure;

  // Progress and results.
  bool hasCompletion = false;  // the action or the input tells how far the run is
  std::atomic<long long> rows{0};
  std::atomic<float> completion{0.0f};
  std::atomic<bool> done{false};
  bool failed = false;
  QString usageError;  // the options do not fit the rows (an unknown --columns name): why
};

struct RunOptions {
  OutputFormat format = OutputFormat::Csv;
  WriterOptions writer;
  int threads = 1;
  bool quiet = false;
  // For benchmarks and tests: write nothing, only format (the sink then drops the bytes).
  bool discardOutput = false;
};

// Runs every job; true when any failed (its messages are on stderr already, except a usageError,
// which is the caller's to print).
bool runJobs(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options);

// Runs one job in the calling thread (no progress line); true when it failed. With
// parallel.workers > 0, that many threads format the rows while the action runs (the same bytes).
bool runJob(Job* job, OutputFormat format, FILE* file, const WriterOptions& writerOptions = WriterOptions(),
            const ParallelSettings& parallel = ParallelSettings());

}  // namespace extraio
