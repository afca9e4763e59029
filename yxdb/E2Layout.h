// The fixed parts of an e2 .yxdb file: the 100-byte header and the footer's block index, read from
// the file's bytes, and the constants of the layout that the reader knows.
//
//   header (100 bytes) | field list (UTF-8 XML) | block stream | 0x00 | footer
//
// Header: the title "Alteryx e2 Database file" padded with spaces to 64 bytes, two 32-bit words
// that name the layout's version (0x00440208, 0x40000001), 24 zero bytes, and at 96 the length in
// bytes of the field list. Footer: 8 bytes 0xFF, per record block its kind byte's file offset (u64)
// and record count (u32), then the number of record blocks (u64), the number of records (u64)
// and "YXE2".
#pragma once

#include <QVector>
#include <cstdint>

const int e2HeaderSize = 100;
const char e2FileTitle[] = "Alteryx e2 Database file";
const int e2FileTitleLength = sizeof e2FileTitle - 1;

// The two version words at offset 64 of every file of the layout this reader reads.
const uint32_t e2VersionWord1 = 0x00440208u;
const uint32_t e2VersionWord2 = 0x40000001u;

// Kind bytes of the block stream.
enum E2BlockKind : unsigned char {
  e2EndOfStream = 0x00,
  e2ValueApart = 0x01,
  e2RecordBlock = 0x02,
  e2BlockSpatialIndex = 0x03,
  e2FileSpatialIndex = 0x04,
};

// A 0x01 block: kind, u32 compressed size, u32 value length, 16 bytes, then the compressed data.
const int e2ApartHeaderSize = 25;
// The other blocks: kind, u32 size.
const int e2BlockHeaderSize = 5;
// The first byte of the compressed data of 0x01 and 0x02 blocks; a raw Snappy stream follows.
const unsigned char e2SnappyMarker = 0x0A;

// One record block as the footer lists it.
struct E2IndexEntry {
  int64_t offset;  // of its kind byte
  uint32_t records;
};

// The footer of a file of `fileSize` bytes whose block stream starts at `streamStart`, as read
// from the file's last bytes (`tail`, the last `tailSize` bytes of the file).
struct E2Footer {
  bool valid = false;       // the tail has the footer's form and fits the file (whether it
                            // agrees with the blocks is checked as they are read)
  int64_t start = 0;        // file offset of its first 0xFF byte
  int64_t records = 0;      // the total it states
  QVector<E2IndexEntry> blocks;
};

// Little-endian loads from raw bytes.
inline uint32_t e2Load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t e2Load64(const unsigned char* p) {
  return uint64_t(e2Load32(p)) | uint64_t(e2Load32(p + 4)) << 32;
}

// The bytes of the footer of n record blocks.
inline int64_t e2FooterSize(int64_t blocks) { return 8 + 12 * blocks + 20; }

// The number of record blocks the footer in the last 28 bytes of a file states, or -1 when those
// bytes are no footer's end (no "YXE2", or more blocks than the stream's bytes could hold).
int64_t e2FooterBlockCount(const unsigned char* last28, int64_t fileSize, int64_t streamStart);

// Reads the footer of `blocks` record blocks from its bytes (e2FooterSize(blocks) of them), which
// start at file offset `start`.
E2Footer e2ParseFooter(const unsigned char* bytes, int64_t blocks, int64_t start);
