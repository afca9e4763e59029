// Where the extraio benchmarks' rows go: TouchingSink reads every cell's first byte (decoding
// alone, every cell pointer used), CountingFile is a FILE stream that counts what is written to it
// and keeps nothing (the C library's fwrite path without a device behind it).
#pragma once

#include <cstdio>
#include <sys/types.h>

#include "host/ActionRunner.h"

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
