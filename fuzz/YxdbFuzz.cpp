// ReadAlteryx on a whole file's bytes, every cell of every row read back.
//
// The settings come from the first header byte, which the reader of classic files ignores (see
// ReaderFuzz.h); the second header byte, with its high bit set, makes the row arena refuse one
// request.
#include <QString>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"
#include "host/MainUI.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MainUI::setLogHandler([](LogLevel, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzReadAlteryx(data, size, size > 0 ? data[0] : 0, size > 1 ? data[1] : 0);
  return 0;
}
