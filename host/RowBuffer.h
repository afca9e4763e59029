// RowBuffer: an arena for the bytes of the cells that an action writes for one row.
//
// alloc hands out n bytes that stay valid until the next reset; reset makes all the memory reusable
// without releasing it, so once the arena has grown to what a row needs, alloc costs no heap call.
// deepReset releases the memory. Blocks are byte-aligned: cells are read byte-wise.
//
// The memory is a list of chunks. A request larger than a chunk gets a chunk of its own size, kept
// for reuse; alloc(0) gives a valid pointer, even before any chunk is held. When a row needed
// more than the first chunk, reset merges the chunks into one of their total size, so that the
// next row of the same needs is served from one chunk.
//
// alloc returns null only when the heap cannot give a chunk (or for n < 0). Every caller checks
// and fails its run. failRequest lets a test make any one request fail as if memory had run out,
// so that each of those checks can be reached in turn.
#pragma once

#include <cstddef>
#include <vector>

#include "host/HostExport.h"

class BRIXOLAN_CORE_EXPORT RowBuffer {
 public:
  explicit RowBuffer(int size);
  ~RowBuffer();
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  unsigned char* alloc(int n) {
    if (n >= 0 && n <= end - cur) {
      unsigned char* p = cur;
      cur += n;
      return p;
    }
    return allocSlow(n);
  }

  // Makes every block reusable; the memory is kept.
  void reset();
  // Releases the memory; the argument is ignored (kept for the host's signature).
  void deepReset(int unused);

  // Bytes held from the heap, for tests and benchmarks.
  long long reservedBytes() const;

  // For tests: the nth request from now on (0: the next one) returns null, as when the heap is
  // exhausted; the requests before and after it are served as usual. n < 0 turns this off.
  // While armed, every request of one byte or more takes the slow path, where it is counted.
  void failRequest(long long n);
  // Whether the request chosen by failRequest has been refused.
  bool requestFailed() const { return refused; }

 private:
  unsigned char* allocSlow(int n);
  unsigned char* countedAlloc(int n);
  void pinEnd();

  struct Chunk {
    unsigned char* data;
    long long size;
  };
  std::vector<Chunk> chunks;
  size_t chunkIndex;  // chunk that cur points into
  unsigned char* cur;
  unsigned char* end;  // while failRequest is armed, equal to cur; the chunk's end is in limit
  int chunkSize;
  long long failCountdown;  // requests to serve before the refused one; -1 when not armed
  unsigned char* limit;
  bool refused;
};
