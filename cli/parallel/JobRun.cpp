// One job's run in the calling thread: the sink that takes its rows, its field kinds learnt
// first, its rows written as text or handed to its target.
#include "cli/parallel/JobRun.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "cli/inputs/CsvRowSource.h"
#include "cli/outputs/OutputBuffer.h"
#include "cli/parallel/ParallelRowWriter.h"
#include "cli/process/Messages.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"

namespace extraio {

QString errnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

namespace {

// Rows between two updates of the job's progress counters.
const long long publishEvery = 1024;

// Writes each row (or hands it to the job's target, or to the threads that format it) and now and
// then publishes the job's progress; stops the run when the output cannot be written or when stop
// is set.
class JobSink : public RowSink {
 public:
  JobSink(Job* job, RowWriter* writer, OutputBuffer* buffer, const std::atomic<bool>* stop,
          ParallelRowWriter* parallel = nullptr)
      : job(job), writer(writer), buffer(buffer), stop(stop), parallel(parallel), count(0),
        limit(job->rowLimit < 0 ? LLONG_MAX : job->rowLimit), nextEvent(1),
        hasCompletion(strcmp(job->action->getTypeName(), "ReadAlteryx") == 0) {}

  // With a row limit the run is stopped right after the last row it allows (before the first
  // with a limit of 0), so that the action is cleaned up without reading further. Progress is
  // published after the first row and every publishEvery rows: one comparison per row finds
  // both those rows and the last one allowed.
  bool takeRow(ActionItem* action, const OneRow& row) override {
    if (count >= limit) {
      limitReached = true;
      return true;
    }
    if (job->watcher) job->watcher->see(row);
    if (job->target) {
      if (job->target->takeRow(row)) return true;
    } else if (parallel) {
      parallel->take(row);
    } else {
      writer->writeRow(row);
    }
    if (++count < nextEvent) return false;
    publish(action);
    nextEvent = std::min((count / publishEvery + 1) * publishEvery, limit);
    if (outputStopped() || (stop && stop->load(std::memory_order_relaxed))) return true;
    if (count == limit) {
      limitReached = true;
      return true;
    }
    return false;
  }

  // The output failed or the options do not fit the rows. The buffer belongs to the formatting
  // threads while they run, so that they are asked instead.
  bool outputStopped() const {
    if (parallel) return parallel->failed() || !parallel->columnError().isEmpty() || !parallel->formatError().isEmpty();
    return writer && (buffer->failed() || !writer->columnError().isEmpty() || !writer->formatError().isEmpty());
  }

  // The run was stopped by the row limit, not by a failure.
  bool stoppedAtLimit() const { return limitReached; }

  void publish(ActionItem* action) {
    job->rows.store(count, std::memory_order_relaxed);
    float completion = -1.0f;
    if (hasCompletion)
      completion = action->computeCompletion();
    else if (job->csvInput)
      completion = job->csvInput->fraction();
    else if (job->inputRows > 0)
      completion = static_cast<float>(static_cast<double>(count) / static_cast<double>(job->inputRows));
    job->completion.store(completion, std::memory_order_relaxed);
  }

 private:
  Job* job;
  RowWriter* writer;
  OutputBuffer* buffer;
  const std::atomic<bool>* stop;
  ParallelRowWriter* parallel;
  long long count;
  long long limit;      // rows allowed; LLONG_MAX without a limit
  long long nextEvent;  // the count at which takeRow next publishes or stops
  bool hasCompletion;
  bool limitReached = false;
};

// Learns the column kinds through the job's fieldInfo action, which is then deleted. True when
// its run failed (the action has logged why).
bool learnKinds(Job* job) {
  if (job->kindsFailed) return true;
  if (!job->kindsAction) return false;
  const bool failed = learnFieldKinds(job->kindsAction, &job->kinds);
  delete job->kindsAction;
  job->kindsAction = nullptr;
  job->hasKinds = !failed;
  return failed;
}

}  // namespace

bool runWithFile(Job* job, OutputFormat format, const WriterOptions& writerOptions, FILE* file,
                 const std::atomic<bool>* stop, const ParallelSettings& parallelSettings, int* writeError) {
  *writeError = 0;
  if (learnKinds(job)) return true;
  bool failed = false;
  {
    OutputBuffer buffer(file);
    RowWriter writer(&buffer, format, writerOptions);
    if (job->hasKinds) writer.setFieldKinds(&job->kinds);
    std::unique_ptr<ParallelRowWriter> parallel;
    if (parallelSettings.workers > 0) {
      parallel.reset(new ParallelRowWriter(writer, &buffer, parallelSettings));
      if (parallel->start()) parallel.reset();
    }
    JobSink sink(job, &writer, &buffer, stop, parallel.get());
    if (job->input) job->action->connectInputPin(0, job->input);
    RunReport report = runAction(job->action, &sink);
    QString columnError = writer.columnError(), formatError = writer.formatError();
    if (parallel) {
      // The rows' writers wrote the header; this one writes the file's end, if any.
      parallel->finish();
      writer.continueAfter(parallel->rows());
      columnError = parallel->columnError();
      formatError = parallel->formatError();
    }
    failed = report.failed && !sink.stoppedAtLimit();
    // The rows before a failure stay a whole file: a GeoJSON collection is closed after them. Rows
    // that do not fit the options are not written, and neither is an end.
    const bool unfit = !columnError.isEmpty() || !formatError.isEmpty();
    if ((!failed || writer.rows() > 0) && !(parallel && unfit)) writer.finish(*job->action->getOutputRowForOutputPin(0));
    sink.publish(job->action);
    if (!columnError.isEmpty() || !writer.columnError().isEmpty()) {
      job->usageError = columnError.isEmpty() ? writer.columnError() : columnError;
      failed = true;
    }
    if (formatError.isEmpty()) formatError = writer.formatError();
    if (!formatError.isEmpty()) {
      printMessage(job->messageName.isEmpty() ? formatError : job->messageName + ": " + formatError);
      failed = true;
    }
    *writeError = buffer.flush() ? buffer.error() : 0;
    if (*writeError) failed = true;
  }
  if (job->csvInput && job->csvInput->failed()) {
    printMessage(job->csvInput->error());
    failed = true;
  }
  return failed;
}

bool runWithTarget(Job* job, const std::atomic<bool>* stop) {
  const OneRow& outputRow = *job->action->getOutputRowForOutputPin(0);
  bool failed = false;
  if (job->spool && job->spool->fill()) {
    printMessage(job->spool->error());
    failed = true;
  }
  if (failed || learnKinds(job)) {
    job->target->finish(true, outputRow);
    return true;
  }
  job->target->begin(job->hasKinds ? &job->kinds : nullptr);
  JobSink sink(job, nullptr, nullptr, stop);
  if (job->input) job->action->connectInputPin(0, job->input);
  RunReport report = runAction(job->action, &sink);
  sink.publish(job->action);
  failed = report.failed && !sink.stoppedAtLimit();
  if (job->csvInput && job->csvInput->failed()) {
    printMessage(job->csvInput->error());
    failed = true;
  }
  const bool refused = job->target->finish(failed, outputRow);
  return failed || refused;
}

bool runJob(Job* job, OutputFormat format, FILE* file, const WriterOptions& writerOptions,
            const ParallelSettings& parallel) {
  int writeError = 0;
  job->failed = runWithFile(job, format, writerOptions, file, nullptr, parallel, &writeError);
  if (writeError) printMessage("Could not write to the output: " + errnoText(writeError));
  delete job->action;
  job->action = nullptr;
  job->done = true;
  return job->failed;
}

}  // namespace extraio
