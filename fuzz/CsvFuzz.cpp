// extraio's CSV input on any file's bytes: the header and every row read, every cell read back.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "cli/inputs/CsvRowSource.h"
#include "fuzz/FuzzSupport.h"
#include "host/OneRow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = inputFile(data, size, ".csv");
  extraio::CsvRowSource source(QStringList{path});
  if (source.start()) return 0;
  ReadingSink sink;
  while (const OneRow* row = source.nextRow()) sink.takeRow(nullptr, *row);
  return 0;
}
