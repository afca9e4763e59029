// Where the extraio benchmarks' rows go: TouchingSink reads every cell's first byte (decoding
// alone, every cell pointer used), ToCharsCsvSink writes rows of number and key cells as CSV with
// a plain std::to_chars loop (the floor that a writer of one core is held to), CountingFile is a
// FILE stream that counts what is written to it and keeps nothing (the C library's fwrite path
// without a device behind it).
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>
#include <vector>

#include "host/ActionRunner.h"
#include "host/OneRow.h"

class TouchingSink : public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const unsigned char* cell = row.allCol[c];
      if (cell) sum += cell[0];
    }
    return false;
  }
  unsigned long long sum = 0;
};

// The plain loop a program would write over the reader's cells: per cell its value by the column's
// meta type, std::to_chars of the double (or of the key; missing values empty), commas, LF, and
// the bytes handed to fwrite in 64 KiB pieces. Text cells (the exact digits) are narrowed unit by
// unit. No header, no quoting: the least a CSV writer does.
class ToCharsCsvSink : public RowSink {
 public:
  explicit ToCharsCsvSink(FILE* out) : out(out), buffer(1 << 16) {}
  ~ToCharsCsvSink() override { flush(); }
  bool takeRow(ActionItem*, const OneRow& row) override {
    if (kinds.empty())
      for (int c = 0; c < row.numberOfColumns; ++c) kinds.push_back(row.getMetaType(c).metaType);
    if (buffer.size() - used < 64 * static_cast<size_t>(row.numberOfColumns) + 1) flush();
    char* at = buffer.data() + used;
    char* const end = buffer.data() + buffer.size();
    for (int c = 0; c < row.numberOfColumns; ++c) {
      if (c > 0) *at++ = ',';
      const unsigned char* cell = row.allCol[c];
      if (!cell) continue;
      if (kinds[c] == MetaNumber) {
        uint64_t bits;
        memcpy(&bits, cell, 8);
        double d;
        memcpy(&d, cell, 8);
        if (bits != ~uint64_t(0)) at = std::to_chars(at, end, d).ptr;
      } else if (kinds[c] == MetaKey) {
        uint32_t key;
        memcpy(&key, cell, 4);
        if (key != 0xFFFFFFFFu) at = std::to_chars(at, end, key).ptr;
      } else if (cell[0] & 0x80) {  // short texts: digits
        const int n = (cell[0] & 0x7F) - 1;
        for (int i = 0; i < n; ++i) *at++ = static_cast<char>(cell[1 + 2 * i]);
      }
    }
    *at++ = '\n';
    used = static_cast<size_t>(at - buffer.data());
    return false;
  }
  void flush() {
    fwrite(buffer.data(), 1, used, out);
    used = 0;
  }

 private:
  FILE* out;
  std::vector<char> buffer;
  size_t used = 0;
  std::vector<MetaTypeColumn> kinds;
};

struct CountingFile {
  long long bytes = 0;
  FILE* file = nullptr;

  CountingFile() {
    cookie_io_functions_t io = {};
    io.write = [](void* self, const char*, size_t n) -> ssize_t {
      static_cast<CountingFile*>(self)->bytes += static_cast<long long>(n);
      return static_cast<ssize_t>(n);
    };
    file = fopencookie(this, "w", io);
  }
  ~CountingFile() {
    if (file) fclose(file);
  }
  CountingFile(const CountingFile&) = delete;
  CountingFile& operator=(const CountingFile&) = delete;
};
