// JobRunner: the worker threads, the order of the outputs on standard output and the progress
// line's redraws.
#include "cli/parallel/JobRunner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <new>
#include <system_error>
#include <thread>

#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/OutputFile.h"
#include "cli/parallel/JobRun.h"
#include "cli/parallel/Progress.h"
#include "cli/process/Interrupts.h"
#include "cli/process/Messages.h"
#include "cli/process/StandardStreams.h"
#include "host/ActionItem.h"

namespace extraio {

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
  if (!pool->stdoutErrorShown.exchange(true)) printMessage(standardOutputFailure(error));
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
  const QString message = takeLastActionMessage();
  if (failed && job->explainFailure) {
    const QString line = job->explainFailure(message, job->rows.load());
    if (!line.isEmpty()) printActionMessage(line);
  }
  job->spool.reset();
  setActionMessageName(QString());
  setActionPathAlias(QString(), QString());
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
  if (job->spool) setActionPathAlias(job->spool->path(), job->spool->sourceName());
  takeLastActionMessage();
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
      printMessage("Could not make a temporary file: " + errnoText(errno));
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
      printMessage("Could not write a temporary file: " + errnoText(writeError));
    else
      printMessage(QString("Could not write to %1: %2").arg(output.name(), errnoText(writeError)));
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

void runJobsInTurn(Pool* pool) {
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

// A thread's start: running out of memory where no error can be returned ends the process (its
// temporary files removed) rather than letting the exception end it by abort.
void worker(Pool* pool) {
  try {
    runJobsInTurn(pool);
  } catch (const std::bad_alloc&) {
    endForOutOfMemory();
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
    // Files that share the threads hold smaller batches, so that the memory of all of them stays
    // near that of one file's: a quarter of the usual bytes and rows.
    if (files > 1) {
      pool.parallel.batchBytes /= 4;
      pool.parallel.batchRows /= 4;
    }
  }
  for (const auto& job : jobs)
    if (job->outputPath.isEmpty() && !job->target && !options.discardOutput) pool.window = 2 * threads;
  std::vector<std::thread> workers;
  try {
    for (size_t i = 0; i < threads; ++i) workers.emplace_back(worker, &pool);
  } catch (const std::system_error&) {
    // A process at its limit of threads: fewer jobs at once. With none, this thread runs them all
    // first (their outputs wait in their temporary files) and then copies them out in order.
    if (workers.empty()) {
      pool.window = 0;
      worker(&pool);
    }
  }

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
