// RowBuffer: the arena's slow path (a new or a further chunk), reset and release.
#include "host/RowBuffer.h"

#include <cstdlib>

namespace {
// Where cur and end point while the arena holds no chunk: alloc(0) still gets a valid pointer.
unsigned char emptyArena[1];
const long long minimumChunk = 256;
}  // namespace

RowBuffer::RowBuffer(int size)
    : chunkIndex(0), cur(emptyArena), end(emptyArena),
      chunkSize(size > minimumChunk ? size : static_cast<int>(minimumChunk)),
      failCountdown(-1), limit(emptyArena), refused(false) {}

RowBuffer::~RowBuffer() { deepReset(0); }

// The current chunk cannot hold n bytes: take the first later chunk that can, else add one of at
// least n bytes (and at least what the arena already holds, so the arena grows geometrically).
unsigned char* RowBuffer::allocSlow(int n) {
  if (n < 0) return nullptr;
  if (failCountdown >= 0) return countedAlloc(n);
  size_t next = chunks.empty() ? 0 : chunkIndex + 1;
  for (; next < chunks.size(); ++next) {
    if (chunks[next].size >= n) break;
  }
  if (next == chunks.size()) {
    long long size = chunkSize;
    const long long held = reservedBytes();
    if (held > size) size = held;
    if (n > size) size = n;
    if (size < 1) size = 1;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!data) return nullptr;
    chunks.push_back(Chunk{data, size});
  }
  chunkIndex = next;
  cur = chunks[next].data;
  end = cur + chunks[next].size;
  unsigned char* p = cur;
  cur += n;
  return p;
}

// An armed request: the chosen one is refused; the others are served with the chunk's real end in
// place, then end is pinned to cur again so that the next request comes back here.
unsigned char* RowBuffer::countedAlloc(int n) {
  end = limit;
  if (failCountdown == 0) {
    failCountdown = -1;
    refused = true;
    return nullptr;
  }
  const long long left = failCountdown - 1;
  failCountdown = -1;
  unsigned char* p = alloc(n);
  failCountdown = left;
  pinEnd();
  return p;
}

void RowBuffer::pinEnd() {
  limit = end;
  end = cur;
}

void RowBuffer::failRequest(long long n) {
  if (failCountdown >= 0) end = limit;
  failCountdown = n < 0 ? -1 : n;
  refused = false;
  if (failCountdown >= 0) pinEnd();
}

// When the last row needed more than the first chunk, the chunks are merged into one of the total
// size, so that a row of the same needs is served by a single chunk without a heap call.
void RowBuffer::reset() {
  if (chunks.empty()) return;
  if (chunkIndex > 0) {
    const long long total = reservedBytes();
    unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(total)));
    if (data) {
      for (const Chunk& chunk : chunks) std::free(chunk.data);
      chunks.clear();
      chunks.push_back(Chunk{data, total});
    }
  }
  chunkIndex = 0;
  cur = chunks[0].data;
  end = cur + chunks[0].size;
  if (failCountdown >= 0) pinEnd();
}

void RowBuffer::deepReset(int) {
  for (const Chunk& chunk : chunks) std::free(chunk.data);
  chunks.clear();
  chunkIndex = 0;
  cur = emptyArena;
  end = emptyArena;
  limit = emptyArena;
}

long long RowBuffer::reservedBytes() const {
  long long total = 0;
  for (const Chunk& chunk : chunks) total += chunk.size;
  return total;
}
