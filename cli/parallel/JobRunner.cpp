// JobRunner: the worker threads, the per-job sink and the progress line.
#include "cli/parallel/JobRunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/inputs/CsvRowSource.h"
#include "cli/process/Messages.h"
#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/OutputFile.h"
#include "cli/parallel/ParallelRowWriter.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"

namespace extraio {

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
  if (!job->kindsAction) return false;
  const bool failed = learnFieldKinds(job->kindsAction, &job->kinds);
  delete job->kindsAction;
  job->kindsAction = nullptr;
  job->hasKinds = !failed;
  return failed;
}

QString reason(int error) { return QString::fromLocal8Bit(strerror(error)); }

// Runs the job's action into file. True when the run failed; *writeError is the errno of a failed
// write (0 when every write succeeded), for the caller to report. With parallel.workers > 0, that
// many threads format the rows while the action runs.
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

// A job whose rows go to its target: the target keeps them or not when the run is over.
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
  const bool refused = job->target->finish(failed, outputRow);
  return failed || refused;
}

}  // namespace

bool runJob(Job* job, OutputFormat format, FILE* file, const WriterOptions& writerOptions,
            const ParallelSettings& parallel) {
  int writeError = 0;
  job->failed = runWithFile(job, format, writerOptions, file, nullptr, parallel, &writeError);
  if (writeError) printMessage("Could not write to the output: " + reason(writeError));
  delete job->action;
  job->action = nullptr;
  job->done = true;
  return job->failed;
}

namespace {

struct Pool {
  std::vector<std::unique_ptr<Job>>* jobs;
  std::vector<FILE*> spools;
  const RunOptions* options;
  ParallelSettings parallel;  // per job: the threads that format its rows (none: its own thread does)
  std::atomic<int> formatThreads{0};  // the formatting threads that the running files may still start
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;    // a job ended: for the copying thread
  std::condition_variable copiedMore;  // the copy moved on or the run stops: for the workers
  size_t doneCount = 0;                // under mutex
  size_t copied = 0;                   // under mutex: jobs whose output is out
  size_t window = 0;                   // jobs may start this far ahead of the copy; 0: no bound
  std::atomic<bool> stop{false};       // standard output failed or a usage error: every job stops
  std::atomic<bool> usageStop{false};  // stopped by a usage error: outputs are not kept
  std::atomic<bool> stdoutErrorShown{false};
};

// The first failed write to standard output stops every job; it is reported once.
void standardOutputFailed(Pool* pool, int error) {
  pool->stop = true;
  if (!pool->stdoutErrorShown.exchange(true)) printMessage("Could not write to standard output: " + reason(error));
  std::lock_guard<std::mutex> lock(pool->mutex);
  pool->copiedMore.notify_all();
}

// Rows that do not fit the options (a --columns name that a file lacks) make the command line a
// usage error: the jobs stop as for a failed standard output, and no further output is kept.
void stopForUsageError(Pool* pool) {
  pool->usageStop = true;
  pool->stop = true;
  std::lock_guard<std::mutex> lock(pool->mutex);
  pool->copiedMore.notify_all();
}

void endJob(Pool* pool, Job* job, bool failed) {
  job->spool.reset();
  setActionMessageName(QString());
  job->failed = failed;
  delete job->action;
  job->action = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    job->done = true;
    ++pool->doneCount;
  }
  pool->finished.notify_all();
}

void runOne(Pool* pool, size_t index) {
  Job* job = (*pool->jobs)[index].get();
  setActionMessageName(job->messageName);
  if (job->target) return endJob(pool, job, runWithTarget(job, &pool->stop));
  OutputFile output;
  FILE* file = nullptr;
  FILE* spool = nullptr;
  bool failed = false;
  if (pool->stop) {
    failed = true;  // standard output failed before this job began
  } else if (pool->options->discardOutput) {
    file = nullptr;
  } else if (!job->outputPath.isEmpty()) {
    if (output.open(job->outputPath)) {
      printMessage(output.error());
      failed = true;
    }
    file = output.file();
  } else if (index == 0) {
    file = stdout;
  } else {
    // Made here rather than up front, so that a long list of files holds few open files.
    spool = tmpfile();
    if (!spool) {
      printMessage("Could not make a temporary file: " + reason(errno));
      failed = true;
    }
    pool->spools[index] = spool;
    file = spool;
  }
  if (!failed && job->spool && job->spool->fill()) {
    printMessage(job->spool->error());
    failed = true;
  }
  int writeError = 0;
  if (!failed)
    failed = runWithFile(job, pool->options->format, pool->options->writer, file, &pool->stop, pool->parallel,
                         &writeError);
  if (!job->usageError.isEmpty()) stopForUsageError(pool);
  if (writeError) {
    if (file == stdout)
      standardOutputFailed(pool, writeError);
    else if (spool)
      printMessage("Could not write a temporary file: " + reason(writeError));
    else
      printMessage(QString("Could not write to %1: %2").arg(output.name(), reason(writeError)));
  }
  if (output.file()) {
    // A failed run's rows are kept; an output of no row, one cut by a write error, or one whose
    // rows do not fit the options (a usage error: nothing was written) is not, nor one of a run
    // that the usage error of another stopped.
    bool keep = writeError == 0 && job->usageError.isEmpty() && (!failed || job->rows.load() > 0) &&
                !(failed && pool->usageStop);
    if (output.close(keep) && writeError == 0) {
      printMessage(output.error());
      failed = true;
    }
  }
  endJob(pool, job, failed);
}

void worker(Pool* pool) {
  for (;;) {
    size_t index = pool->next.fetch_add(1);
    if (index >= pool->jobs->size()) {
      // No file left for this thread: its core can format the rows of the files still running.
      if (pool->parallel.threadBudget) pool->formatThreads.fetch_add(1);
      return;
    }
    if (pool->window) {
      std::unique_lock<std::mutex> lock(pool->mutex);
      pool->copiedMore.wait(lock, [&] { return index < pool->copied + pool->window || pool->stop; });
    }
    runOne(pool, index);
  }
}

// Copies a finished job's temporary file to standard output; returns the errno of a failed write
// to standard output (0 when all went well; -1 when the temporary file could not be read).
int copySpool(FILE* spool) {
  if (fflush(spool) != 0 || fseek(spool, 0, SEEK_SET) != 0) return -1;
  std::vector<char> block(OutputBuffer::defaultCapacity);
  size_t n;
  while ((n = fread(block.data(), 1, block.size(), spool)) > 0)
    if (fwrite(block.data(), 1, n, stdout) != n) return errno ? errno : EIO;
  if (ferror(spool)) return -1;
  return fflush(stdout) != 0 ? (errno ? errno : EIO) : 0;
}

QString progressText(const std::vector<std::unique_ptr<Job>>& jobs, double seconds) {
  long long rows = 0;
  double completion = 0;
  bool known = true;
  int done = 0;
  for (const auto& job : jobs) {
    rows += job->rows.load(std::memory_order_relaxed);
    if (job->done) {
      ++done;
      completion += 1;
      continue;
    }
    float c = job->completion.load(std::memory_order_relaxed);
    known = known && job->hasCompletion;
    completion += c < 0 ? 0 : c > 1 ? 1 : c;
  }
  QString text;
  if (jobs.size() > 1) text += QString("%1/%2 files  ").arg(done).arg(jobs.size());
  if (known) text += QString("%1%  ").arg(100.0 * completion / static_cast<double>(jobs.size()), 0, 'f', 1);
  text += QString("%1 rows  %2 rows/s").arg(rows).arg(static_cast<long long>(rows / seconds));
  return text;
}

// Whether descriptors a and b are one and the same terminal.
bool sameTerminal(int a, int b) {
  struct stat sa, sb;
  if (!isatty(a) || !isatty(b) || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_rdev == sb.st_rdev;
}

// The progress line is drawn on stderr when it is a terminal and no rows go to that terminal
// (they go to files, or standard output is elsewhere), as curl and pv do: drawn among the rows,
// it would end up in the data that someone copies from the screen.
bool progressFits(const std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options) {
  if (!isatty(fileno(stderr))) return false;
  if (options.discardOutput) return true;
  for (const auto& job : jobs)
    if (job->outputPath.isEmpty() && !job->target) return !sameTerminal(fileno(stdout), fileno(stderr));
  return true;
}

// The cores that the process may run on.
int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

bool runJobs(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options) {
  if (jobs.empty()) return false;
  Pool pool;
  pool.jobs = &jobs;
  pool.options = &options;
  pool.spools.assign(jobs.size(), nullptr);
  bool failed = false;

  for (auto& job : jobs)
    job->hasCompletion = strcmp(job->action->getTypeName(), "ReadAlteryx") == 0 || job->csvInput ||
                         job->inputRows > 0;

  size_t threads = static_cast<size_t>(options.threads < 1 ? 1 : options.threads);
  if (threads > jobs.size()) threads = jobs.size();
  // Fewer files than --jobs: the threads that the files leave format their rows, no more of them
  // than the cores the files leave, where more would only wait. The files share them as their
  // rows need them, and the thread of a file that ends adds its core to the share.
  const int files = static_cast<int>(threads);
  const int cores = std::min(options.threads, usableCores());
  if (cores > files) {
    pool.formatThreads = cores - files;
    pool.parallel.workers = cores - 1;
    pool.parallel.threadBudget = &pool.formatThreads;
  }
  for (const auto& job : jobs)
    if (job->outputPath.isEmpty() && !job->target && !options.discardOutput) pool.window = 2 * threads;
  std::vector<std::thread> workers;
  for (size_t i = 0; i < threads; ++i) workers.emplace_back(worker, &pool);

  const bool showProgress = !options.quiet && progressFits(jobs, options);
  QElapsedTimer clock;
  clock.start();
  size_t seen = 0;
  for (;;) {
    bool allDone;
    {
      // Wakes when a job finishes (also one that finished before the wait) or to redraw progress.
      std::unique_lock<std::mutex> lock(pool.mutex);
      pool.finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return pool.doneCount != seen; });
      seen = pool.doneCount;
      allDone = seen == jobs.size();
    }
    while (pool.copied < jobs.size() && jobs[pool.copied]->done) {
      FILE* spool = pool.spools[pool.copied];
      if (spool) {
        int error = pool.stop ? 0 : copySpool(spool);
        if (error > 0) {
          standardOutputFailed(&pool, error);
        } else if (error < 0) {
          printMessage(QStringLiteral("Could not read a temporary file"));
          failed = true;
        }
        fclose(spool);
        pool.spools[pool.copied] = nullptr;
      }
      std::lock_guard<std::mutex> lock(pool.mutex);
      ++pool.copied;
      pool.copiedMore.notify_all();
    }
    if (allDone) break;
    if (showProgress && clock.elapsed() > 1000)
      showProgressLine(progressText(jobs, static_cast<double>(clock.elapsed()) / 1000.0));
  }
  for (std::thread& t : workers) t.join();
  clearProgressLine();
  for (const auto& job : jobs) failed = failed || job->failed;
  return failed;
}

}  // namespace extraio
