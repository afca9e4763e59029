// ParallelRowWriter: the batch queue, the formatting threads and the ordered writer.
//
// One mutex guards the queue, the free slots and the formatted chunks; it is taken once per batch
// by each side, never per row. A slot goes free -> filled by the action's thread -> queued ->
// formatted by a worker -> written by the worker that writes in turn -> free.
#include "cli/parallel/ParallelRowWriter.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "cli/process/Interrupts.h"

namespace extraio {

ParallelRowWriter::ParallelRowWriter(const RowWriter& prototype, OutputBuffer* out,
                                     const ParallelSettings& given)
    : prototype(prototype), out(out), settings(given) {
  if (settings.workers < 1) settings.workers = 1;  // the caller uses a plain RowWriter for 0
  if (settings.batchRows < 1) settings.batchRows = 1;
  // One being filled and one being formatted per worker, and two waiting to be formatted or
  // written. Fewer than three would serialise the work.
  if (settings.batchesInFlight < 1) {
    settings.batchesInFlight = settings.workers + 3;
    // Many cores: no more batches than 24 MiB of cells hold, whatever the count of workers (each
    // batch's chunk of text takes about as much again).
    const size_t most = (24u << 20) / std::max<size_t>(settings.batchBytes, 1);
    if (static_cast<size_t>(settings.batchesInFlight) > most) settings.batchesInFlight = static_cast<int>(most);
  }
  if (settings.batchesInFlight < 3) settings.batchesInFlight = 3;
  formatted.assign(static_cast<size_t>(settings.batchesInFlight), nullptr);
  for (int i = 0; i < settings.workers; ++i) waiters.emplace_back(new Waiter);
}

ParallelRowWriter::~ParallelRowWriter() { finish(); }

bool ParallelRowWriter::start() {
  startWorker();
  started = !workers.empty();
  return !started;
}

// The workers are started as the batches need them: the first one at the start, one more
// whenever a batch waits in the queue behind another while none of them is idle, up to the
// number given and as long as the run's budget of threads has one. A thread that cannot be made
// (a process at its limit) leaves fewer workers; the run goes on as long as one exists.
void ParallelRowWriter::startWorker() {
  std::atomic<int>* budget = settings.threadBudget;
  if (budget) {
    int left = budget->load();
    do {
      if (left <= 0) return;
    } while (!budget->compare_exchange_weak(left, left - 1));
  }
  try {
    workers.emplace_back(&ParallelRowWriter::formatThread, this, waiters[workers.size()].get());
    ++workersMade;
  } catch (const std::system_error&) {
    if (budget) budget->fetch_add(1);
  }
}

// A free slot, or a new one while fewer are made than the workers started can use (one per
// worker and three more, as batchesInFlight counts them for all the workers given: a file that got
// one thread of a shared budget holds four batches, not as many as its share could have been; two
// of them queued start the next worker), or the next one freed. A new slot's batch has the room of
// a full batch; the memory is mapped as the rows fill it.
ParallelRowWriter::Slot* ParallelRowWriter::freeSlot() {
  std::unique_lock<std::mutex> lock(mutex);
  const size_t usable =
      std::min(static_cast<size_t>(settings.batchesInFlight), static_cast<size_t>(workersMade) + 3);
  if (freeSlots.empty() && made.size() < usable) {
    made.emplace_back(new Slot);
    made.back()->batch.reserve(settings.batchBytes + 64 * 1024);
    return made.back().get();
  }
  freed.wait(lock, [this] { return !freeSlots.empty(); });
  Slot* slot = freeSlots.back();
  freeSlots.pop_back();
  return slot;
}

// The worker that went idle last is woken: its core is the likeliest to be awake still, and
// waking a core that has long been idle costs the action's thread several microseconds.
void ParallelRowWriter::submit() {
  current->batch.seal();
  // The next batch keeps its texts in words when this one's were short on the whole.
  wordTexts = current->batch.meanTextBytes() <= shortTextBytes;
  Waiter* waiter = nullptr;
  bool another = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    current->sequence = nextSequence++;
    queued.push_back(current);
    if (!idle.empty()) {
      waiter = idle.back();
      idle.pop_back();
      waiter->woken = true;
    } else {
      another = queued.size() > 1 && workers.size() < static_cast<size_t>(settings.workers);
    }
  }
  current = nullptr;
  if (waiter) waiter->wake.notify_one();
  else if (another) startWorker();
}

void ParallelRowWriter::takeSlowly(const OneRow& row) {
  // The columns are read again when the width changes, as RowWriter does; a batch holds rows of
  // one layout.
  if (row.numberOfColumns != width) {
    width = row.numberOfColumns;
    if (current && current->batch.rows() > 0) submit();
    layout = std::make_shared<const ColumnLayout>(row);
    wordTexts = true;
    if (current) current->batch.reset(layout, taken, wordTexts);
    // A writer of its own takes the columns, as the workers' will, to learn whether they fit.
    RowWriter probe(prototype);
    OutputBuffer scratch(OutputBuffer::InMemory(), 4096);
    probe.setOutput(&scratch);
    probe.continueAfter(taken);
    probe.writeRow(row);
    if (columnProblem.isEmpty()) columnProblem = probe.columnError();
    if (formatProblem.isEmpty()) formatProblem = probe.formatError();
  }
  if (!current) {
    current = freeSlot();
    current->batch.reset(layout, taken, wordTexts);
  }
  ++taken;
  if (current->batch.add(row, settings.batchBytes, settings.batchRows)) submit();
}

void ParallelRowWriter::finish() {
  if (!started) return;
  started = false;
  if (current) {
    if (current->batch.rows() > 0) {
      submit();
    } else {
      std::lock_guard<std::mutex> lock(mutex);
      freeSlots.push_back(current);
      current = nullptr;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    idle.clear();
    for (auto& waiter : waiters) waiter->woken = true;
  }
  for (auto& waiter : waiters) waiter->wake.notify_one();
  for (std::thread& t : workers) t.join();
  if (settings.threadBudget) settings.threadBudget->fetch_add(static_cast<int>(workers.size()));
  workers.clear();
}

// Out of memory in a formatting thread ends the process as in any other of extraio's threads.
void ParallelRowWriter::formatThread(Waiter* self) {
  try {
    formatLoop(self);
  } catch (const std::bad_alloc&) {
    endForOutOfMemory();
  }
}

void ParallelRowWriter::formatLoop(Waiter* self) {
  OneRow view;
  std::shared_ptr<const ColumnLayout> viewLayout;
  const size_t ring = formatted.size();
  for (;;) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (queued.empty() && !closed) {
        self->woken = false;
        idle.push_back(self);
        self->wake.wait(lock, [self] { return self->woken; });
      }
      if (queued.empty()) return;
      slot = queued.front();
      queued.pop_front();
    }
    const RowBatch& batch = slot->batch;
    if (viewLayout != batch.layout()) {
      viewLayout = batch.layout();
      view.copyFrom(&viewLayout->columns);
    }
    RowWriter part(prototype);
    part.setOutput(&slot->chunk);
    part.continueAfter(batch.firstRow());
    const int n = batch.rows();
    RowBatch::Cursor cursor;
    for (int i = 0; i < n; ++i) {
      batch.next(&cursor, &view);
      part.writeRow(view);
    }
    std::unique_lock<std::mutex> lock(mutex);
    formatted[static_cast<size_t>(slot->sequence) % ring] = slot;
    if (!writing) writeReady(lock);
  }
}

// Under the lock: writes the chunks that are next in line, in order, the lock released while
// each is written; returns when the next one is not formatted yet. A chunk formatted meanwhile by
// another worker is seen here, or that worker finds no writer and writes it itself.
void ParallelRowWriter::writeReady(std::unique_lock<std::mutex>& lock) {
  const size_t ring = formatted.size();
  writing = true;
  for (;;) {
    Slot*& entry = formatted[static_cast<size_t>(nextWrite) % ring];
    if (!entry || entry->sequence != nextWrite) break;
    Slot* slot = entry;
    entry = nullptr;
    lock.unlock();
    out->append(slot->chunk.data(), slot->chunk.size());
    slot->chunk.clear();
    if (out->failed()) writeFailed.store(true, std::memory_order_relaxed);
    lock.lock();
    ++nextWrite;
    freeSlots.push_back(slot);
    freed.notify_one();
  }
  writing = false;
}

}  // namespace extraio
