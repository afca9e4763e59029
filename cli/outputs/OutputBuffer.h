// OutputBuffer: a large byte buffer in front of a FILE*, written out in whole blocks with fwrite.
// Writers reserve room for the most a value can take, write through the returned pointer and
// commit the new end, so that no per-value call reaches the C library. An in-memory buffer keeps
// everything instead and grows: a chunk of text that another thread writes out later.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

namespace extraio {

class OutputBuffer {
 public:
  static const size_t defaultCapacity = 1 << 20;

  // file may be null: the bytes are then counted and dropped (benchmarks).
  explicit OutputBuffer(FILE* file, size_t capacity = defaultCapacity);
  // In memory: nothing is written, the buffer grows as needed; data() and size() give the bytes.
  struct InMemory {};
  OutputBuffer(InMemory, size_t capacity);
  ~OutputBuffer();  // flushes
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Room for n bytes at the returned pointer; commit(end) keeps what was written up to end.
  char* reserve(size_t n) {
    if (static_cast<size_t>(limit - cur) < n) makeRoom(n);
    return cur;
  }
  void commit(char* end) { cur = end; }

  void append(const char* bytes, size_t n);

  // Writes the buffered bytes and flushes the file. True when a write failed (now or before).
  bool flush();
  bool failed() const { return writeFailed; }
  // The errno of the first failed write (0 when none failed). A write into a closed pipe ends the
  // process as SIGPIPE would (Interrupts.h).
  int error() const { return writeError; }
  long long bytesWritten() const { return written + (cur - begin); }

  // The bytes held (in memory: all since the last clear), and forgetting them.
  const char* data() const { return begin; }
  size_t size() const { return static_cast<size_t>(cur - begin); }
  void clear() { cur = begin; }

 private:
  void makeRoom(size_t n);
  void writeFailedNow();

  FILE* file;
  std::vector<char> storage;
  char* begin;
  char* cur;
  char* limit;
  long long written;
  bool writeFailed;
  int writeError;
  bool inMemory;
};

}  // namespace extraio
