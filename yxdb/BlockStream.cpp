// Reading a .yxdb file front to back: the 512-byte header, the UTF-16 metadata, and the block
// stream whose stored and LZF payloads concatenate to the records.
//
// Every length taken from the file is checked against what is left of the file before any buffer
// is sized for it, so a damaged file ends the run with a message instead of a huge allocation.
#include "yxdb/BlockStream.h"

#include <QString>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "yxdb/BlockReadAhead.h"
#include "yxdb/Lzf.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"

namespace {

const uint32_t storedBlockBit = 0x80000000u;

// The messages of the block stream, read by the loop or ahead of it.
const char truncated1[] = "File '%1' is truncated(1)";
const char truncated2[] = "File '%1' is truncated(2)";
const char truncated3[] = "File '%1' is truncated(3)";
const char truncated4[] = "File '%1' is truncated(4)";

// Reads up to n bytes; returns how many arrived before the file ended.
qint64 readUpTo(QFile& file, unsigned char* to, qint64 n) {
  qint64 total = 0;
  while (total < n) {
    qint64 got = file.read(reinterpret_cast<char*>(to + total), n - total);
    if (got <= 0) break;
    total += got;
  }
  return total;
}

// Reads exactly n bytes; false when the file ends first.
bool readExactly(QFile& file, unsigned char* to, qint64 n) { return readUpTo(file, to, n) == n; }

// The title at the start of a file of the newer e2 layout, whose header and blocks differ.
const char e2Title[] = "Alteryx e2 Database file";
const qint64 e2TitleLength = sizeof e2Title - 1;

uint32_t readU32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool failWithFile(ReadAlteryx* action, const char* format) {
  return failRun(action, QString::fromLatin1(format).arg(action->yxdbFile.fileName()));
}

bool failBlockTooLarge(ReadAlteryx* action) {
  return failRun(action, QStringLiteral(".yxdb File Structure Error (block too large)"));
}

bool failCorruptStream(ReadAlteryx* action) {
  return failRun(action, QStringLiteral(".yxdb Error (error in compressed stream)"));
}

// Grows dataBuffer to capacity bytes, keeping its content. False when it cannot.
bool growDataBuffer(ReadAlteryx* action, int64_t capacity) {
  if (capacity > INT_MAX) return false;
  void* grown = std::realloc(action->dataBuffer, static_cast<size_t>(capacity));
  if (!grown) return false;
  action->dataBuffer = static_cast<unsigned char*>(grown);
  action->dataCapacity = static_cast<int>(capacity);
  return true;
}

// Room for total bytes in dataBuffer: when it is short, it grows to total plus one growth step.
bool makeRoom(ReadAlteryx* action, int64_t total) {
  if (total <= action->dataCapacity) return true;
  return growDataBuffer(action, total + bufferGrowthStep);
}

// Decompresses the LZF block of n bytes in compBuffer behind the held bytes of dataBuffer,
// growing the buffer geometrically while the output does not fit. Returns the bytes produced, or -1
// after failing the run.
int64_t decompressBlock(ReadAlteryx* action, int64_t held, unsigned int n) {
  int r = lzfDecompress(action->compBuffer, n, action->dataBuffer + held,
                        static_cast<unsigned int>(action->dataCapacity - held));
  while (r <= 0) {
    if (r == -2) {
      failCorruptStream(action);
      return -1;
    }
    const int64_t capacity = nextLzfCapacity(held, action->dataCapacity, n);
    if (capacity < 0 || !growDataBuffer(action, capacity)) {
      failBlockTooLarge(action);
      return -1;
    }
    r = lzfDecompress(action->compBuffer, n, action->dataBuffer + held,
                      static_cast<unsigned int>(action->dataCapacity - held));
  }
  return r;
}

// The message of a block that the read-ahead thread could not give.
bool failReadAhead(ReadAlteryx* action, BlockReadAhead::Problem problem) {
  switch (problem) {
    case BlockReadAhead::Truncated1: return failWithFile(action, truncated1);
    case BlockReadAhead::Truncated2: return failWithFile(action, truncated2);
    case BlockReadAhead::Truncated3: return failWithFile(action, truncated3);
    case BlockReadAhead::Truncated4: return failWithFile(action, truncated4);
    case BlockReadAhead::CorruptStream: return failCorruptStream(action);
    default: return failBlockTooLarge(action);
  }
}

// fillBuffer over the blocks of the read-ahead thread. A block's buffer becomes dataBuffer, with
// the held bytes put in its head room before the data; held bytes of more than the head room (a
// record longer than that) have the block's data copied behind them instead. recordStart is then
// where the held bytes start, not always the start of dataBuffer.
bool fillFromReadAhead(ReadAlteryx* action, BlockReadAhead* ahead, int needed) {
  int64_t held = action->dataEnd - action->recordStart;
  while (held < needed) {
    const BlockReadAhead::Block block = ahead->next();
    if (block.problem != BlockReadAhead::None) return failReadAhead(action, block.problem);
    unsigned char* start;
    if (held <= BlockReadAhead::headRoom) {
      start = block.buffer + BlockReadAhead::headRoom - held;
      if (held > 0) std::memcpy(start, action->recordStart, static_cast<size_t>(held));
      ahead->recycle(action->dataBuffer, action->dataCapacity);
      action->dataBuffer = block.buffer;
      action->dataCapacity = static_cast<int>(block.capacity);
    } else {
      if (action->recordStart != action->dataBuffer)
        std::memmove(action->dataBuffer, action->recordStart, static_cast<size_t>(held));
      if (!makeRoom(action, held + block.size)) {
        ahead->recycle(block.buffer, block.capacity);
        return failBlockTooLarge(action);
      }
      start = action->dataBuffer;
      std::memcpy(start + held, block.buffer + BlockReadAhead::headRoom, static_cast<size_t>(block.size));
      ahead->recycle(block.buffer, block.capacity);
    }
    held += block.size;
    action->recordStart = start;
    action->dataEnd = start + held;
  }
  return false;
}

}  // namespace

int64_t nextLzfCapacity(int64_t held, int64_t capacity, int64_t payload) {
  int64_t next = 2 * capacity;
  if (next < held + bufferGrowthStep) next = held + bufferGrowthStep;
  const int64_t most = held + lzfMostOutputPerByte * payload;
  if (next > most) next = most;
  if (next > INT_MAX) next = INT_MAX;
  return next > capacity ? next : -1;
}

bool readHeaderAndMetadata(ReadAlteryx* action, QVector<unsigned short>* metadata) {
  QFile& file = action->yxdbFile;
  unsigned char header[yxdbHeaderSize];
  const qint64 got = readUpTo(file, header, yxdbHeaderSize);
  // Named before any other check, whatever the file's length, so that the message says why.
  if (got >= e2TitleLength && std::memcmp(header, e2Title, e2TitleLength) == 0)
    return failWithFile(action, "File '%1' is in the e2 .yxdb layout, which this reader does not read");
  if (got < yxdbHeaderSize) return failWithFile(action, "Cannot read header of file '%1'");

  int32_t length;
  std::memcpy(&length, header + 80, 4);
  int64_t count;
  std::memcpy(&count, header + 104, 8);
  action->recordCount = count;
  action->compressed = readU32(header + 112) != 0;

  // A field list run does not read records, so it lists the fields of such a file all the same.
  if (count < 0 && !action->fieldInfo) {
    return failRun(action, QStringLiteral("Error: invalid record count (%1) in file '%2'")
                               .arg(count)
                               .arg(file.fileName()));
  }

  // 2 * length bytes must be a byte count that the file holds and that a buffer can have: a
  // field list of 1 GiB is far beyond any file's, and below what a QVector can allocate.
  int64_t bytes = int64_t(length) * 2;
  if (length < 0 || bytes > maxMetadataBytes || bytes > file.size() - file.pos())
    return failWithFile(action, "Cannot read metadata of file '%1'");
  metadata->resize(length + 1);
  if (!readExactly(file, reinterpret_cast<unsigned char*>(metadata->data()), bytes))
    return failWithFile(action, "Cannot read metadata of file '%1'");
  (*metadata)[length] = 0;
  return false;
}

bool setUpBuffers(ReadAlteryx* action) {
  std::free(action->compBuffer);
  action->compBuffer = nullptr;
  std::free(action->dataBuffer);
  action->dataBuffer = nullptr;
  action->recordStart = action->recordEnd = action->dataEnd = nullptr;

  action->compCapacity = initialCompCapacity;
  if (action->compressed) {
    action->compBuffer = static_cast<unsigned char*>(std::malloc(initialCompCapacity));
    if (!action->compBuffer) return failBlockTooLarge(action);
  }
  action->dataCapacity = initialDataCapacity;
  action->dataBuffer = static_cast<unsigned char*>(std::malloc(initialDataCapacity));
  if (!action->dataBuffer) return failBlockTooLarge(action);
  action->recordStart = action->recordEnd = action->dataEnd = action->dataBuffer;
  return false;
}

bool fillBuffer(ReadAlteryx* action, int needed) {
  if (action->readAhead && !action->readAheadTried) {
    // Started at the first block, so that a run that reads none starts no thread.
    action->readAheadTried = true;
    action->blockReadAhead = BlockReadAhead::start(&action->yxdbFile, action->compressed);
  }
  if (action->blockReadAhead) return fillFromReadAhead(action, action->blockReadAhead, needed);
  QFile& file = action->yxdbFile;
  int64_t held = action->dataEnd - action->recordStart;
  if (held > 0 && action->recordStart != action->dataBuffer)
    std::memmove(action->dataBuffer, action->recordStart, static_cast<size_t>(held));
  const qint64 fileSize = file.size();

  while (held < needed) {
    unsigned char wordBytes[4];
    if (!readExactly(file, wordBytes, 4)) return failWithFile(action, truncated1);
    const uint32_t word = readU32(wordBytes);
    const qint64 left = fileSize - file.pos();

    if (!action->compressed || (word & storedBlockBit)) {
      // Record data as it is: the whole word in an uncompressed file, bit 31 cleared otherwise.
      const char* truncated =
          action->compressed ? truncated2 : truncated4;
      const int64_t n = action->compressed ? (word & ~storedBlockBit) : word;
      if (n > left) return failWithFile(action, truncated);
      if (!makeRoom(action, held + n)) return failBlockTooLarge(action);
      if (!readExactly(file, action->dataBuffer + held, n)) return failWithFile(action, truncated);
      held += n;
    } else {
      const int64_t n = word;
      if (n > left) return failWithFile(action, truncated3);
      if (n > action->compCapacity) {
        // The old payload is not needed: the buffer is replaced, not grown.
        const int64_t capacity = n + bufferGrowthStep;
        std::free(action->compBuffer);
        action->compBuffer = nullptr;
        action->compCapacity = 0;
        if (capacity > INT_MAX) return failBlockTooLarge(action);
        action->compBuffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
        if (!action->compBuffer) return failBlockTooLarge(action);
        action->compCapacity = static_cast<int>(capacity);
      }
      if (!readExactly(file, action->compBuffer, n))
        return failWithFile(action, truncated3);
      const int64_t produced = decompressBlock(action, held, static_cast<unsigned int>(n));
      if (produced < 0) return true;
      held += produced;
    }
  }

  action->recordStart = action->dataBuffer;
  action->dataEnd = action->dataBuffer + held;
  return false;
}
