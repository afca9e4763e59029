// OutputBuffer: block writes, and growth for the rare value larger than the whole buffer.
#include "cli/outputs/OutputBuffer.h"

#include <cerrno>
#include <cstring>

#include "cli/process/Interrupts.h"

namespace extraio {

OutputBuffer::OutputBuffer(FILE* file, size_t capacity)
    : file(file), storage(capacity), written(0), writeFailed(false), writeError(0), inMemory(false) {
  begin = storage.data();
  cur = begin;
  limit = begin + storage.size();
}

OutputBuffer::OutputBuffer(InMemory, size_t capacity)
    : file(nullptr), storage(capacity > 0 ? capacity : 1), written(0), writeFailed(false), writeError(0),
      inMemory(true) {
  begin = storage.data();
  cur = begin;
  limit = begin + storage.size();
}

// The result of flush is dropped here, so a caller that must learn of a failed last write calls
// flush itself first.
OutputBuffer::~OutputBuffer() { flush(); }

// Commit before reserving again: only bytes up to cur are written out or counted, and earlier
// pointers may dangle after a resize. With n 0 it just empties a file's buffer.
void OutputBuffer::makeRoom(size_t n) {
  size_t used = static_cast<size_t>(cur - begin);
  if (inMemory) {
    if (storage.size() - used >= n) return;
    size_t size = storage.size() * 2;
    // Doubling may not suffice: with 100 bytes of storage, 90 used and n 300, 200 is less than
    // 390, so 390 is taken.
    if (size < used + n) size = used + n;
    storage.resize(size);
    begin = storage.data();
    cur = begin + used;
    limit = begin + storage.size();
    return;
  }
  if (used > 0) {
    if (file && !writeFailed && fwrite(begin, 1, used, file) != used) writeFailedNow();
    // Counted even after a failure or without a file, so bytesWritten gives the bytes produced,
    // not those that arrived.
    written += static_cast<long long>(used);
    cur = begin;
  }
  if (n > storage.size()) {
    storage.resize(n);
    begin = storage.data();
    cur = begin;
    limit = begin + storage.size();
  }
}

void OutputBuffer::writeFailedNow() {
  writeFailed = true;
  // EIO stands in when errno is 0, keeping error() nonzero after a failure.
  writeError = errno ? errno : EIO;
  checkBrokenPipe(writeError);
}

void OutputBuffer::append(const char* bytes, size_t n) {
  // A block as large as the buffer goes out as it is, after what is buffered.
  if (!inMemory && n >= storage.size()) {
    makeRoom(0);
    if (file && !writeFailed && fwrite(bytes, 1, n, file) != n) writeFailedNow();
    written += static_cast<long long>(n);
    return;
  }
  char* at = reserve(n);
  memcpy(at, bytes, n);
  commit(at + n);
}

bool OutputBuffer::flush() {
  // In memory this returns at once and the bytes stay held.
  makeRoom(0);
  if (file && !writeFailed && fflush(file) != 0) writeFailedNow();
  return writeFailed;
}

}  // namespace extraio
