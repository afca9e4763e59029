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
// the bytes handed to fwrite in 64 KiB pieces. Text cells (the exact digits too) are written as
// UTF-8 unit by unit. No header, no quoting: the least a CSV writer does.
class ToCharsCsvSink : public RowSink {
 public:
  explicit ToCharsCsvSink(FILE* out) : out(out), buffer(1 << 16) {}
  ~ToCharsCsvSink() override { flush(); }
  bool takeRow(ActionItem*, const OneRow& row) override {
    if (kinds.empty())
      for (int c = 0; c < row.numberOfColumns; ++c) kinds.push_back(row.getMetaType(c).metaType);
    if (buffer.size() - used < 64 * static_cast<size_t>(row.numberOfColumns) + 1) flush();
    char* at = buffer.data() + used;
    for (int c = 0; c < row.numberOfColumns; ++c) {
      if (c > 0) *at++ = ',';
      const unsigned char* cell = row.allCol[c];
      if (!cell) continue;
      if (kinds[c] == MetaNumber) {
        uint64_t bits;
        memcpy(&bits, cell, 8);
        double d;
        memcpy(&d, cell, 8);
        if (bits != ~uint64_t(0)) at = std::to_chars(at, at + 32, d).ptr;
      } else if (kinds[c] == MetaKey) {
        uint32_t key;
        memcpy(&key, cell, 4);
        if (key != 0xFFFFFFFFu) at = std::to_chars(at, at + 32, key).ptr;
      } else {
        at = writeText(cell, at);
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
  // A text cell's units as UTF-8, unit by unit (a surrogate as three bytes), no quoting; the
  // buffer is flushed first, or grown, when the text may not fit.
  char* writeText(const unsigned char* cell, char* at) {
    size_t count = 0;
    int prefix = 0;
    for (;;) {
      const unsigned b = cell[prefix];
      count |= static_cast<size_t>(b & 0x7F) << (7 * prefix);
      ++prefix;
      if ((b & 0x80) || prefix == 4) break;
    }
    if (count < 2) return at;
    const size_t units = count - 1;
    used = static_cast<size_t>(at - buffer.data());
    if (buffer.size() - used < 3 * units + 64 * kinds.size()) {
      if (buffer.size() < 3 * units + 64 * kinds.size() + used) buffer.resize(used + 3 * units + 64 * kinds.size());
    }
    at = buffer.data() + used;
    const unsigned char* u = cell + prefix;
    for (size_t i = 0; i < units; ++i) {
      const unsigned c = u[2 * i] | (u[2 * i + 1] << 8);
      if (c < 0x80) {
        *at++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *at++ = static_cast<char>(0xC0 | (c >> 6));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *at++ = static_cast<char>(0xE0 | (c >> 12));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return at;
  }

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
