// E2Reader: the state of a ReadAlteryx run over a file of the e2 layout (E2Layout.h), and its
// block stream: the footer's block index, the blocks read front to back (record blocks
// decompressed with Snappy, spatial index blocks skipped, the offsets of blocks that hold one
// value apart noted), the current record block's records, and the values stored apart that
// records point at.
//
// The file is action->yxdbFile; every size and offset taken from it is checked against the file's
// size before a buffer is sized for it. Buffers are the reader's own and released with it.
#pragma once

#include <QString>
#include <QVector>
#include <cstddef>
#include <cstdint>

#include "yxdb/E2Layout.h"

class ReadAlteryx;

// How the values of a column are tagged in e2 records (E2Values.h).
enum class E2Kind : unsigned char { Bool, Integer, Float, Double, Date, DateTime, Decimal, FixedText, VarText };

// What the record loop does with a column's value: a direct cell or slot write for the columns
// whose classic decoder is the plain one of their type, else (keys, exact forms) the classic
// field image handed to that decoder.
enum class E2Op : unsigned char {
  Classic, Bool, ByteKey, Int16, Int32, Int64, Float, Double, DecimalNumber, Date, DateTime, FixedText, VarText
};

struct E2Column {
  E2Kind kind;
  E2Op op;
  int width;          // Integer: value bytes of the column's classic field (1, 2, 4, 8)
  uint64_t maxValue;  // Integer: the largest value the column's type holds
  int size;           // Decimal: the field's size attribute
  int scale;          // Decimal: the field's scale attribute; -1 when absent or no integer
  bool exact;         // Decimal: its text cell (exactDecimal); else its number
  uint32_t lastDays;  // Date, DateTime: the day last written, and its text as UTF-16LE units
  unsigned char lastDate[20];
};

// A growable byte buffer of malloc'd memory; reserve returns false when the memory cannot be had.
struct E2Buffer {
  unsigned char* bytes = nullptr;
  size_t capacity = 0;
  ~E2Buffer();
  bool reserve(size_t n);
};

class E2Reader {
 public:
  // Columns, filled by e2BuildColumns (E2Values.h).
  QVector<E2Column> columns;
  QVector<QString> names;
  E2Buffer image;  // one value rewritten as the field of a classic record, for its decoder

  // The file.
  int64_t fileSize = 0;
  int64_t streamPos = 0;  // file offset of the next kind byte
  E2Footer footer;
  int blocksRead = 0;  // record blocks so far
  QVector<int64_t> apartBlocks;  // offsets of the 0x01 blocks seen so far, ascending

  // The current record block.
  E2Buffer compressed;
  E2Buffer block;
  int64_t blockOffset = 0;
  const unsigned char* next = nullptr;  // the next record's size word
  const unsigned char* end = nullptr;
  uint32_t recordsLeft = 0;

  E2Buffer apart;  // the last value stored apart that was read
};

enum class E2Next { Records, End, Failed };

// Reads blocks until the current record block has a record left (Records) or the stream has
// ended where the footer starts, in agreement with it (End). Failed: the run has been failed.
E2Next e2NextBlock(ReadAlteryx* action, E2Reader* reader);

// The value of the 0x01 block at `offset`, which must be one the stream has passed: its bytes in
// reader->apart. False when the offset or the block is not sound (nothing logged).
bool e2ReadValueApart(ReadAlteryx* action, E2Reader* reader, uint64_t offset, uint32_t* length);

// Fails the run with "Cannot read e2 file '%1': %2 (block at offset %3)".
bool e2StreamFault(ReadAlteryx* action, int64_t offset, const char* what);
