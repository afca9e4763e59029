// RowBuffer: an arena for the bytes of the cells that an action writes for one row.
//
// alloc hands out n bytes that stay valid until the next reset; reset makes all the memory reusable
// without releasing it, so once the arena has grown to what a row needs, alloc costs no heap call.
// deepReset releases the memory. Blocks are byte-aligned: cells are read byte-wise.
//
// The memory is a list of chunks. A request larger than a chunk gets a chunk of its own size, kept
// for reuse; alloc never returns null for n >= 0 (alloc(0) gives a valid pointer). When a row needed
// more than the first chunk, reset merges the chunks into one of their total size, so that the
// next row of the same needs is served from one chunk.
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

 private:
  unsigned char* allocSlow(int n);

  struct Chunk {
    unsigned char* data;
    long long size;
  };
  std::vector<Chunk> chunks;
  size_t chunkIndex;  // chunk that cur points into
  unsigned char* cur;
  unsigned char* end;
  int chunkSize;
};
