// ReadAlteryx on a whole e2 file's bytes, every cell of every row read back.
//
// An input is two bytes, then the file: the settings (see ReaderFuzz.h) and the arena's refusal,
// which an e2 file has no ignored header byte for.
#include <QString>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"
#include "host/MainUI.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MainUI::setLogHandler([](LogLevel, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzzReadAlteryx(data + 2, size - 2, data[0], data[1]);
  return 0;
}
