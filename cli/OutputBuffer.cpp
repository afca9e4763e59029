// OutputBuffer: block writes, and growth for the rare value larger than the whole buffer.
#include "cli/OutputBuffer.h"

#include <cerrno>
#include <cstring>

#include "cli/Interrupts.h"

namespace extraio {

OutputBuffer::OutputBuffer(FILE* file, size_t capacity)
    : file(file), storage(capacity), written(0), writeFailed(false), writeError(0) {
  begin = storage.data();
  cur = begin;
  limit = begin + storage.size();
}

OutputBuffer::~OutputBuffer() { flush(); }

// Empties the buffer before growing it, so resize has no pending bytes to keep. Growing can move
// the storage, hence the three pointers are set again.
void OutputBuffer::makeRoom(size_t n) {
  size_t used = static_cast<size_t>(cur - begin);
  if (used > 0) {
    if (file && !writeFailed && fwrite(begin, 1, used, file) != used) writeFailedNow();
    // Counts the bytes even when the write failed or was skipped, as they leave the buffer either
    // way.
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
  // EIO stands in when errno is 0, so a failure never carries error code 0.
  writeError = errno ? errno : EIO;
  checkBrokenPipe(writeError);
}

void OutputBuffer::append(const char* bytes, size_t n) {
  char* at = reserve(n);
  memcpy(at, bytes, n);
  commit(at + n);
}

bool OutputBuffer::flush() {
  // Zero asks for no growth, only for writing out pending bytes.
  makeRoom(0);
  if (file && !writeFailed && fflush(file) != 0) writeFailedNow();
  return writeFailed;
}

}  // namespace extraio
