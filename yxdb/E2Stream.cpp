// The block stream of an e2 file, read front to back: record blocks decompressed with Snappy and
// checked against the footer's block index, spatial index blocks skipped, blocks of values stored
// apart noted and read when a record points at them.
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <snappy.h>  // Debian libsnappy-dev

#include "yxdb/E2Reader.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"

namespace {

const uint32_t lowBits = 0x7FFFFFFFu;

// The most one compressed byte of a Snappy stream decompresses to: a copy of 64 bytes takes 3.
const uint64_t snappyMostPerByte = 22;

bool readExactly(QFile& file, unsigned char* to, int64_t n) {
  int64_t total = 0;
  while (total < n) {
    const qint64 got = file.read(reinterpret_cast<char*>(to + total), n - total);
    if (got <= 0) return false;
    total += got;
  }
  return true;
}

bool readAt(QFile& file, int64_t offset, unsigned char* to, int64_t n) {
  return file.seek(offset) && readExactly(file, to, n);
}

bool indexFault(ReadAlteryx* action, const QString& what) {
  return failRun(action, QStringLiteral("The block index of e2 file '%1' does not agree with its blocks: %2")
                             .arg(action->yxdbFile.fileName(), what));
}

// Decompresses n bytes of compressed data (the marker byte, then a raw Snappy stream) into out.
// Returns the bytes produced, -1 when the data is not sound, -2 when the memory cannot be had.
int64_t decompress(const unsigned char* data, size_t n, E2Buffer* out) {
  if (n < 1 || data[0] != e2SnappyMarker) return -1;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  size_t length = 0;
  if (!snappy::GetUncompressedLength(stream, n - 1, &length)) return -1;
  if (length > snappyMostPerByte * (n - 1) || length > size_t(INT_MAX)) return -1;
  if (!out->reserve(length)) return -2;
  if (!snappy::RawUncompress(stream, n - 1, reinterpret_cast<char*>(out->bytes))) return -1;
  return int64_t(length);
}

// Reads the record block whose kind byte is at `offset` (its size word read: `size`) and makes
// its records current. False on success.
bool loadRecordBlock(ReadAlteryx* action, E2Reader* r, int64_t offset, uint32_t size) {
  QFile& file = action->yxdbFile;
  if (!r->compressed.reserve(size)) return e2StreamFault(action, offset, "the block is too large for memory");
  if (!readExactly(file, r->compressed.bytes, size)) return e2StreamFault(action, offset, "the file ends inside the block");
  const int64_t length = decompress(r->compressed.bytes, size, &r->block);
  if (length == -2) return e2StreamFault(action, offset, "the block is too large for memory");
  if (length < 8) return e2StreamFault(action, offset, "the record block does not decompress");
  const unsigned char* data = r->block.bytes;
  if ((e2Load32(data) & lowBits) != uint64_t(length - 8))
    return e2StreamFault(action, offset, "the record block's length word does not match its data");
  const uint32_t count = e2Load32(data + 4);
  if (r->footer.valid) {
    const int b = r->blocksRead;
    if (b >= r->footer.blocks.size())
      return indexFault(action, QStringLiteral("the record block at offset %1 is not listed").arg(offset));
    const E2IndexEntry& entry = r->footer.blocks.at(b);
    if (entry.offset != offset || entry.records != count) {
      return indexFault(action, QStringLiteral("record block %1 is at offset %2 with %3 records, listed at %4 with %5")
                                    .arg(b).arg(offset).arg(count).arg(entry.offset).arg(entry.records));
    }
  }
  ++r->blocksRead;
  r->blockOffset = offset;
  r->next = data + 8;
  r->end = data + length;
  r->recordsLeft = count;
  return false;
}

// At the 0x00 that ends the stream: the footer must start right behind it and list exactly the
// blocks read.
E2Next endOfStream(ReadAlteryx* action, E2Reader* r, int64_t offset) {
  const E2Footer& footer = r->footer;
  if (!footer.valid || footer.start != offset + 1) {
    failRun(action, QStringLiteral("e2 file '%1' has no block index behind its blocks").arg(action->yxdbFile.fileName()));
    return E2Next::Failed;
  }
  if (r->blocksRead != footer.blocks.size()) {
    indexFault(action, QStringLiteral("%1 record blocks listed, %2 in the file").arg(footer.blocks.size()).arg(r->blocksRead));
    return E2Next::Failed;
  }
  if (action->recordsRead != footer.records) {
    indexFault(action, QStringLiteral("%1 records stated, %2 in the blocks").arg(footer.records).arg(action->recordsRead));
    return E2Next::Failed;
  }
  return E2Next::End;
}

}  // namespace

E2Buffer::~E2Buffer() { std::free(bytes); }

bool E2Buffer::reserve(size_t n) {
  if (n <= capacity && bytes) return true;
  // Grows by half again at least, so that a run of growing blocks costs linear work.
  const size_t want = std::max(n, capacity + capacity / 2);
  void* grown = std::realloc(bytes, want > 0 ? want : 1);
  if (!grown) return false;
  bytes = static_cast<unsigned char*>(grown);
  capacity = want > 0 ? want : 1;
  return true;
}

bool e2StreamFault(ReadAlteryx* action, int64_t offset, const char* what) {
  return failRun(action, QStringLiteral("Cannot read e2 file '%1': %2 (block at offset %3)")
                             .arg(action->yxdbFile.fileName(), QLatin1String(what))
                             .arg(offset));
}

E2Next e2NextBlock(ReadAlteryx* action, E2Reader* r) {
  QFile& file = action->yxdbFile;
  for (;;) {
    if (r->recordsLeft > 0) return E2Next::Records;
    if (r->next != r->end) {
      e2StreamFault(action, r->blockOffset, "the record block holds bytes after its last record");
      return E2Next::Failed;
    }
    const int64_t offset = r->streamPos;
    unsigned char head[e2ApartHeaderSize];
    if (!readAt(file, offset, head, 1)) {
      e2StreamFault(action, offset, "the file ends before the end of its blocks");
      return E2Next::Failed;
    }
    const unsigned char kind = head[0];
    if (kind == e2EndOfStream) return endOfStream(action, r, offset);
    if (kind > e2FileSpatialIndex) {
      e2StreamFault(action, offset, "unknown block kind");
      return E2Next::Failed;
    }
    const int headerSize = kind == e2ValueApart ? e2ApartHeaderSize : e2BlockHeaderSize;
    if (!readExactly(file, head + 1, headerSize - 1)) {
      e2StreamFault(action, offset, "the file ends inside the block");
      return E2Next::Failed;
    }
    const uint32_t size = e2Load32(head + 1);
    const int64_t blockEnd = offset + headerSize + int64_t(size);
    if (blockEnd > r->fileSize) {
      e2StreamFault(action, offset, "the file ends inside the block");
      return E2Next::Failed;
    }
    r->streamPos = blockEnd;
    if (kind == e2ValueApart) r->apartBlocks.append(offset);
    if (kind == e2RecordBlock && loadRecordBlock(action, r, offset, size)) return E2Next::Failed;
  }
}

bool e2ReadValueApart(ReadAlteryx* action, E2Reader* r, uint64_t offset, uint32_t* length) {
  if (!std::binary_search(r->apartBlocks.constBegin(), r->apartBlocks.constEnd(), int64_t(offset & uint64_t(INT64_MAX))) ||
      offset > uint64_t(INT64_MAX))
    return false;
  QFile& file = action->yxdbFile;
  unsigned char head[e2ApartHeaderSize];
  bool sound = readAt(file, int64_t(offset), head, e2ApartHeaderSize);
  if (sound) {
    // Its size was checked against the file when the stream passed it.
    const uint32_t size = e2Load32(head + 1);
    *length = e2Load32(head + 5);
    sound = r->compressed.reserve(size) && readExactly(file, r->compressed.bytes, size) &&
            decompress(r->compressed.bytes, size, &r->apart) == int64_t(*length);
  }
  // Back to where the stream goes on.
  if (!file.seek(r->streamPos)) return false;
  return sound;
}
