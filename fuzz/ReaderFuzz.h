// A ReadAlteryx run on a whole file's bytes, as the fuzz targets of both .yxdb layouts make it:
// the settings from a flags byte, every cell of every row read back, and, when asked, the row
// arena refusing one request, after which the run must fail with the out-of-memory message.
//
// Flags: bit 0 doBlob, bit 1 encoding (ISO-8859-1), bits 2 to 4 int16ToKey, int32ToKey and
// int64ToKey, bit 5 geoJSON, bit 6 exactInt64 and exactDecimal, bit 7 fieldInfo. Refuse: with its
// high bit set, the arena refuses request (refuse & 0x7F).
#pragma once

#include <cstddef>
#include <cstdint>

void fuzzReadAlteryx(const uint8_t* file, size_t size, unsigned flags, unsigned refuse);
