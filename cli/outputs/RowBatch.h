// RowBatch: copies of consecutive output rows of one action, so that another thread can format
// them after the action has moved on to its next rows.
//
// A cell image is plain bytes (a number cell 8, a key cell 4, a text cell its length prefix and
// its UTF-16LE units), so a row is copied as its cells' bytes laid end to end, and a reader finds
// the cells again by walking them in order; a null cell takes no bytes and is listed apart. No
// offsets are stored: the action's thread writes no more per row than the cells' own bytes.
//
// The batch's memory is written with non-temporal stores where the processor has them (x86-64):
// it was last read by another core, and ordinary stores would first fetch each line back from
// that core's cache, which measured as twice the action's own decoding time on number tables.
// Rows of numbers and keys are stored cell by cell, one word each. Rows with texts are first
// copied into a stage of the batch's own, which stays in the action's cache, and go on from there
// in whole aligned 16-byte units: cell by cell, the stores of texts of every length cost twice
// as much. Where the texts are short (exact Int64 digits, codes, dates: a batch of word texts,
// chosen by its writer), rows with texts are stored cell by cell too, each text cell in whole
// 8-byte words, the last one padded with zeros, which a reader skips. seal() writes out the stage
// and makes the copies visible before the batch goes to another thread.
//
// The column kinds that size the cells, and the names and types that a writer reads, come from a
// ColumnLayout: a snapshot of the row taken when the width of the rows changes, the same moment at
// which RowWriter reads the columns again. Every row of a batch has the batch's layout.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/OneRow.h"

namespace extraio {

struct ColumnLayout {
  enum Kind : char { Number, Key, Text };

  explicit ColumnLayout(const OneRow& row);

  OneRow columns;           // names and meta types; no cells
  std::vector<Kind> kinds;  // per column, by meta type as RowWriter reads the cells
  size_t fixedBytes;        // the bytes of a row apart from its texts' units
  bool hasText;             // rows go through the batch's stage
  size_t shortRowBytes;     // the most a row takes whose texts are short (shortTextBytes each)
  int texts;                // text columns
};

// A text cell of at most this many bytes is copied as a few fixed moves (numbers' digits, codes,
// dates); longer ones are copied by length.
const size_t shortTextBytes = 48;

class RowBatch {
 public:
  RowBatch() = default;
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  // Empties the batch (its memory is kept) for rows with this layout, the first of them the
  // file's row number firstRow (counted from 0). wordTexts: rows with texts are stored cell by
  // cell as rows of numbers are, each text cell in whole 8-byte words (padded), which is cheaper
  // than the stage where the texts are short (exact digits, codes, dates).
  void reset(std::shared_ptr<const ColumnLayout> layout, long long firstRow, bool wordTexts = false);
  // Makes room for at least n bytes of cells before the first row, so that a batch filled to
  // its usual size is not moved while it fills.
  void reserve(size_t n);

  // Copies the row's cells; the row has the layout's width. True when the batch holds enough
  // now: at least fullBytes of cells or fullRows rows.
  bool add(const OneRow& row, size_t fullBytes, int fullRows);
  // Writes out the last copies and orders them before whatever the thread writes next (the
  // hand-over to another thread). No row is added after it until the next reset.
  void seal();

  int rows() const { return rowCount; }
  // The mean bytes of the batch's text cells (padding and null cells counted in), 0 without texts.
  size_t meanTextBytes() const;
  size_t bytes() const { return used; }
  long long firstRow() const { return first; }
  const std::shared_ptr<const ColumnLayout>& layout() const { return columns; }

  // Where a reader of the rows is: start with a Cursor{} and call next once per row, in order.
  struct Cursor {
    size_t at = 0;
    size_t cell = 0;      // row * width + column of the row's first cell
    size_t nextNull = 0;  // into the list of null cells
  };
  // Points the cells of view (the layout's width) at the copies of the cursor's row and moves on.
  void next(Cursor* cursor, OneRow* view) const;

 private:
  void grow(size_t more);
  void flush(bool all);
  void stageBytes(const unsigned char* from, size_t n);
  void addStaged(const OneRow& row);
  void addShortStaged(const OneRow& row);
  void addWords(const OneRow& row);

  std::shared_ptr<const ColumnLayout> columns;
  long long first = 0;
  int width = 0;
  int rowCount = 0;
  bool words = false;  // texts in padded words, not through the stage
  std::unique_ptr<unsigned char[]> data;
  size_t used = 0;    // the rows' bytes, staged ones included
  size_t staged = 0;  // the last of them, in the stage; the ones before are in data, whose end
                      // is aligned to 16 bytes there until the batch is sealed
  size_t capacity = 0;
  std::vector<size_t> nulls;  // row * width + column of each null cell, in order
  // The latest copies, on their way to data: the action's thread writes them here, in its own
  // cache, and they go on in whole 16-byte units with non-temporal stores.
  alignas(16) unsigned char stage[16384];
};

}  // namespace extraio
