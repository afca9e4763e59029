// JobRunner: the worker threads, the per-job sink and the progress line.
#include "cli/JobRunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CsvRowSource.h"
#include "cli/Messages.h"
#include "cli/OutputBuffer.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"

namespace extraio {

RowWatcher::~RowWatcher() {}

namespace {

// Rows between two updates of the job's progress counters.
const long long publishEvery = 1024;

// Writes each row and now and then publishes the job's progress; stops the run when the output
// cannot be written.
class JobSink : public RowSink {
 public:
  JobSink(Job* job, RowWriter* writer, OutputBuffer* buffer)
      : job(job), writer(writer), buffer(buffer), count(0),
        hasCompletion(strcmp(job->action->getTypeName(), "ReadAlteryx") == 0) {}

  // With a row limit the run is stopped right after the last row it allows (before the first
  // with a limit of 0), so that the action is cleaned up without reading further.
  bool takeRow(ActionItem* action, const OneRow& row) override {
    if (job->rowLimit == 0) {
      limitReached = true;
      return true;
    }
    if (job->watcher) job->watcher->see(row);
    writer->writeRow(row);
    if (++count % publishEvery == 0 || count == 1) {
      publish(action);
      if (buffer->failed() || !writer->columnError().isEmpty()) return true;
    }
    if (count == job->rowLimit) {
      limitReached = true;
      return true;
    }
    return false;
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
  long long count;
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

bool runWithFile(Job* job, OutputFormat format, const WriterOptions& writerOptions, FILE* file,
                 const QString& outputName) {
  if (learnKinds(job)) return true;
  bool failed = false;
  {
    OutputBuffer buffer(file);
    RowWriter writer(&buffer, format, writerOptions);
    if (job->hasKinds) writer.setFieldKinds(&job->kinds);
    JobSink sink(job, &writer, &buffer);
    if (job->input) job->action->connectInputPin(0, job->input);
    RunReport report = runAction(job->action, &sink);
    failed = report.failed && !sink.stoppedAtLimit();
    if (!failed && writer.rows() == 0) writer.finish(*job->action->getOutputRowForOutputPin(0));
    sink.publish(job->action);
    if (!writer.columnError().isEmpty()) {
      job->usageError = writer.columnError();
      failed = true;
    }
    if (buffer.flush()) {
      printMessage(QString("Could not write to %1").arg(outputName));
      failed = true;
    }
  }
  if (job->csvInput && job->csvInput->failed()) {
    printMessage(job->csvInput->error());
    failed = true;
  }
  return failed;
}

}  // namespace

bool runJob(Job* job, OutputFormat format, FILE* file, const WriterOptions& writerOptions) {
  job->failed = runWithFile(job, format, writerOptions, file, QStringLiteral("the output"));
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
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  size_t doneCount = 0;  // under mutex
};

void runOne(Pool* pool, size_t index) {
  Job* job = (*pool->jobs)[index].get();
  FILE* file = nullptr;
  QString outputName = QStringLiteral("standard output");
  bool failed = false;
  if (pool->options->discardOutput) {
    file = nullptr;
  } else if (!job->outputPath.isEmpty()) {
    outputName = QString("file '%1'").arg(QFileInfo(job->outputPath).absoluteFilePath());
    file = fopen(QFile::encodeName(job->outputPath).constData(), "wb");
    if (!file) {
      printMessage(QString("Could not write file '%1'").arg(QFileInfo(job->outputPath).absoluteFilePath()));
      failed = true;
    }
  } else if (index == 0) {
    file = stdout;
  } else {
    // Made here rather than up front, so that a long list of files holds few open files.
    file = tmpfile();
    pool->spools[index] = file;
    if (!file) {
      printMessage(QStringLiteral("Could not make a temporary file"));
      failed = true;
    }
  }
  if (!failed) failed = runWithFile(job, pool->options->format, pool->options->writer, file, outputName);
  if (file && !job->outputPath.isEmpty() && fclose(file) != 0 && !failed) {
    printMessage(QString("Could not write to %1").arg(outputName));
    failed = true;
  }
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

void worker(Pool* pool) {
  for (;;) {
    size_t index = pool->next.fetch_add(1);
    if (index >= pool->jobs->size()) return;
    runOne(pool, index);
  }
}

// Copies a finished job's temporary file to standard output; true on failure.
bool copySpool(FILE* spool) {
  if (fflush(spool) != 0 || fseek(spool, 0, SEEK_SET) != 0) return true;
  std::vector<char> block(OutputBuffer::defaultCapacity);
  size_t n;
  while ((n = fread(block.data(), 1, block.size(), spool)) > 0)
    if (fwrite(block.data(), 1, n, stdout) != n) return true;
  return ferror(spool) != 0 || fflush(stdout) != 0;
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
    if (job->outputPath.isEmpty()) return !sameTerminal(fileno(stdout), fileno(stderr));
  return true;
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
  std::vector<std::thread> workers;
  for (size_t i = 0; i < threads; ++i) workers.emplace_back(worker, &pool);

  const bool showProgress = !options.quiet && progressFits(jobs, options);
  QElapsedTimer clock;
  clock.start();
  size_t copied = 0;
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
    while (copied < jobs.size() && jobs[copied]->done) {
      if (pool.spools[copied]) {
        if (copySpool(pool.spools[copied]) && !failed) {
          printMessage(QStringLiteral("Could not write to standard output"));
          failed = true;
        }
        fclose(pool.spools[copied]);
        pool.spools[copied] = nullptr;
      }
      ++copied;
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
