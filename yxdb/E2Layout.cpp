// Reading the footer of an e2 file from its bytes.
#include "yxdb/E2Layout.h"

#include <cstdint>
#include <cstring>

namespace {
// More record blocks than a QVector of entries is made for: a file of petabytes.
const uint64_t maxBlocks = 0x7FFFFFF;
}  // namespace

int64_t e2FooterBlockCount(const unsigned char* last28, int64_t fileSize, int64_t streamStart) {
  if (std::memcmp(last28 + 24, "YXE2", 4) != 0) return -1;
  const uint64_t blocks = e2Load64(last28 + 8);
  // The stream's end byte and the footer must fit behind the stream's start.
  const int64_t room = fileSize - streamStart - 1 - e2FooterSize(0);
  if (room < 0 || blocks > uint64_t(room) / 12 || blocks > maxBlocks) return -1;
  return int64_t(blocks);
}

E2Footer e2ParseFooter(const unsigned char* bytes, int64_t blocks, int64_t start) {
  E2Footer footer;
  for (int i = 0; i < 8; ++i)
    if (bytes[i] != 0xFF) return footer;
  footer.start = start;
  footer.blocks.resize(int(blocks));
  const unsigned char* p = bytes + 8;
  for (int64_t i = 0; i < blocks; ++i, p += 12) {
    const uint64_t offset = e2Load64(p);
    footer.blocks[int(i)] = {offset > uint64_t(INT64_MAX) ? -1 : int64_t(offset), e2Load32(p + 8)};
  }
  const uint64_t records = e2Load64(p + 8);
  if (records > uint64_t(INT64_MAX)) return footer;
  footer.records = int64_t(records);
  footer.valid = true;
  return footer;
}
