// ParallelRowWriter: writes one file's rows with several threads while its action goes on.
//
// The action's thread copies each row into the current RowBatch (take); a full batch goes to a
// queue, from which formatting threads take whole batches and turn them into text chunks, each
// with its own copy of the file's RowWriter, made before the first row and told how many rows
// came before the batch. One writer at a time appends the chunks to the output in batch order:
// the worker that finishes the chunk next in line writes it and every chunk after it that is
// ready, so that the threads are the action's and the workers', no more (a thread beyond the
// cores given would stall the order whenever it is scheduled out). The bytes are those that the
// RowWriter alone writes, header included. The workers are started as the batches need them, up
// to the number given and, when the files of a run share them, as the run's budget allows.
// Memory stays bounded: a fixed number of batches is in flight, and take waits for a free one
// when all are in use.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/RowWriter.h"
#include "cli/outputs/RowBatch.h"

namespace extraio {

struct ParallelSettings {
  int workers = 0;                 // formatting threads; 0: none, the action's thread writes
  size_t batchBytes = 1024 * 1024;  // a batch is handed on once its cells hold this many bytes,
  int batchRows = 8192;             // or this many rows
  int batchesInFlight = 0;          // 0: one per worker and three more, at most 24 MiB of batches
  // Shared by the files of a run: a worker is started only when a thread can be taken from it,
  // and the threads go back to it when the file's rows are written. None: workers alone bounds.
  std::atomic<int>* threadBudget = nullptr;
};

class ParallelRowWriter {
 public:
  // Formats with copies of prototype taken now (it has written no row yet) and writes to out,
  // which nothing else touches until finish returns.
  ParallelRowWriter(const RowWriter& prototype, OutputBuffer* out, const ParallelSettings& settings);
  ~ParallelRowWriter();
  ParallelRowWriter(const ParallelRowWriter&) = delete;
  ParallelRowWriter& operator=(const ParallelRowWriter&) = delete;

  // Starts the first worker (the others as the batches need them); true when none could be
  // started (nothing is written then).
  bool start();

  // In the action's thread: copies the row; waits when every batch is in use.
  void take(const OneRow& row) {
    if (current && row.numberOfColumns == width) {
      ++taken;
      if (current->batch.add(row, settings.batchBytes, settings.batchRows)) submit();
      return;
    }
    takeSlowly(row);
  }
  // Hands on the last rows and returns when every chunk is written and the threads are gone.
  void finish();

  long long rows() const { return taken; }
  // How many workers were started (in the action's thread).
  int workersStarted() const { return workersMade; }
  // How many batches were made (in the action's thread, after finish): three more than the
  // workers started, at most.
  int batchesMade() const { return static_cast<int>(made.size()); }
  // What RowWriter::columnError and formatError say of the rows so far (in the action's thread):
  // the workers' writers then write nothing.
  const QString& columnError() const { return columnProblem; }
  const QString& formatError() const { return formatProblem; }
  // A write to the output failed: the run should stop (the rows stay in order up to there).
  bool failed() const { return writeFailed.load(std::memory_order_relaxed); }

 private:
  // The action's thread writes a batch's counters per row and a worker the chunk's end per cell:
  // each on cache lines of its own, also apart from the neighbouring slots.
  struct Slot {
    alignas(128) RowBatch batch;
    alignas(128) OutputBuffer chunk{OutputBuffer::InMemory(), 256 * 1024};
    alignas(128) long long sequence = 0;
  };

  // A worker's own wake-up, so that the one to wake can be chosen.
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;
  };

  void takeSlowly(const OneRow& row);  // a new layout, or no batch at hand
  void startWorker();
  void submit();
  Slot* freeSlot();
  void formatThread(Waiter* self);
  void formatLoop(Waiter* self);
  void writeReady(std::unique_lock<std::mutex>& lock);

  const RowWriter prototype;
  OutputBuffer* out;
  ParallelSettings settings;

  // Action thread only.
  Slot* current = nullptr;
  std::shared_ptr<const ColumnLayout> layout;
  int width = -1;  // the layout's
  bool wordTexts = true;  // the next batch keeps short texts in words (RowBatch::reset)
  long long taken = 0;
  QString columnProblem;
  QString formatProblem;

  std::mutex mutex;
  std::condition_variable freed;     // action thread: a slot is free again
  std::vector<std::unique_ptr<Slot>> made;  // every slot, made as needed, up to batchesInFlight
  std::vector<Slot*> freeSlots;
  std::deque<Slot*> queued;      // in batch order
  std::vector<Slot*> formatted;  // by sequence modulo batchesInFlight
  long long nextSequence = 0;
  long long nextWrite = 0;
  bool writing = false;  // a worker is writing chunks
  bool closed = false;
  std::vector<std::unique_ptr<Waiter>> waiters;  // one per worker
  std::vector<Waiter*> idle;                     // the workers waiting, the latest last

  std::atomic<bool> writeFailed{false};
  std::vector<std::thread> workers;
  int workersMade = 0;
  bool started = false;
};

}  // namespace extraio
