// SqliteBatch: rows on their way from a job's thread to the thread that writes the database, as
// the values to bind laid end to end. Each value is a tag byte, then 8 bytes for an integer or a
// real (native byte order), or a 4-byte length and the bytes for a text (UTF-8) or a blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace extraio {

class SqliteBatch {
 public:
  enum Tag : unsigned char { Null, Integer, Real, Text, Blob };

  // Room for n more bytes at the returned pointer; commit(end) keeps what was written up to end.
  unsigned char* reserve(size_t n) {
    if (capacity - used < n) grow(n);
    return bytes.get() + used;
  }
  void commit(unsigned char* end) { used = static_cast<size_t>(end - bytes.get()); }

  void clear() {
    used = 0;
    rows = 0;
  }

  const unsigned char* begin() const { return bytes.get(); }
  size_t size() const { return used; }

  int rows = 0;

 private:
  void grow(size_t n) {
    size_t next = capacity < 4096 ? 4096 : capacity * 2;
    while (next - used < n) next *= 2;
    std::unique_ptr<unsigned char[]> larger(new unsigned char[next]);
    if (used) memcpy(larger.get(), bytes.get(), used);
    bytes = std::move(larger);
    capacity = next;
  }

  std::unique_ptr<unsigned char[]> bytes;
  size_t used = 0;
  size_t capacity = 0;
};

}  // namespace extraio
