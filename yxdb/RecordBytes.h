// RecordBytes: the bytes of the record being written, as a .yxdb record lays them out: the fixed
// part of every field, then (when a field is of a variable kind) a 32-bit length V and V bytes of
// variable data, which grows as the values are added. The memory is kept from record to record.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

struct RecordBytes {
  unsigned char* data = nullptr;
  size_t size = 0;  // bytes in use
  size_t capacity = 0;

  RecordBytes() = default;
  RecordBytes(const RecordBytes&) = delete;
  RecordBytes& operator=(const RecordBytes&) = delete;
  ~RecordBytes() { std::free(data); }

  // Room for n more bytes after size; false when the heap cannot give it (nothing changes then).
  bool reserve(size_t n) {
    if (n <= capacity - size) return true;
    size_t want = capacity ? capacity : 4096;
    while (want - size < n) {
      if (want > (size_t(1) << 40)) return false;
      want *= 2;
    }
    void* grown = std::realloc(data, want);
    if (!grown) return false;
    data = static_cast<unsigned char*>(grown);
    capacity = want;
    return true;
  }

  void release() {
    std::free(data);
    data = nullptr;
    size = capacity = 0;
  }
};
