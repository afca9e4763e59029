// RowBatch: rows copied and read back in order give the same cell bytes, null cells stay null,
// for every cell image (numbers, keys, texts with prefixes of one to four bytes, missing and
// empty values, texts longer than the stage), across the growth of the batch's memory, for rows
// with texts and rows without.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cli/outputs/RowBatch.h"
#include "host/OneRow.h"

namespace {

using extraio::ColumnLayout;
using extraio::RowBatch;

// A text cell of n code units 'a'.. (the length prefix as the cell images have it).
std::vector<unsigned char> textCell(int n) {
  std::vector<unsigned char> cell;
  unsigned count = static_cast<unsigned>(n) + 1;
  for (int i = 0; i < 3 && count >= 127; ++i) {
    cell.push_back(static_cast<unsigned char>(count % 128));
    count /= 128;
  }
  cell.push_back(static_cast<unsigned char>(count + 128));
  for (int i = 0; i < n; ++i) {
    cell.push_back(static_cast<unsigned char>('a' + i % 26));
    cell.push_back(static_cast<unsigned char>(i % 7));
  }
  return cell;
}

std::vector<unsigned char> bytesOf(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(b, b + n);
}

TEST(RowBatch, CellsComeBackAsTheyWere) {
  OneRow row;
  row.setNumberOfColumns(4);
  row.setMetaType(0, MetaInfo(MetaNumber, -1));
  row.setMetaType(1, MetaInfo(MetaKey, -1));
  // Columns 2 and 3 are text columns.
  auto layout = std::make_shared<const ColumnLayout>(row);

  const double number = -1234.5;
  const unsigned char missingNumber[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const unsigned char key[4] = {7, 0, 0, 0};
  const std::vector<unsigned char> missing = {0x80}, empty = {0x81};
  // Text lengths with prefixes of 1, 2, 3 and 4 bytes, and one just under 8 bytes in all; cells of
  // every size up to 49 bytes and of each remainder by 8 with a prefix of 2.
  std::vector<int> lengths = {0, 1, 3, 125, 126, 127, 128, 129, 130, 300, 16254, 16255, 2080766, 2080767};
  for (int n = 2; n <= 24; ++n) lengths.push_back(n);

  struct Cells {
    const unsigned char* cell[4];
    size_t size[4];
  };
  std::vector<std::vector<unsigned char>> texts;
  for (int n : lengths) texts.push_back(textCell(n));
  texts.push_back(missing);
  texts.push_back(empty);
  std::vector<Cells> rows;
  for (size_t i = 0; i < texts.size(); ++i) {
    Cells c;
    c.cell[0] = i % 3 == 0 ? missingNumber : reinterpret_cast<const unsigned char*>(&number);
    c.size[0] = 8;
    c.cell[1] = i % 4 == 1 ? nullptr : key;  // a null cell now and then
    c.size[1] = 4;
    c.cell[2] = texts[i].data();
    c.size[2] = texts[i].size();
    c.cell[3] = i % 2 ? nullptr : texts[texts.size() - 1 - i].data();
    c.size[3] = texts[texts.size() - 1 - i].size();
    rows.push_back(c);
  }

  // Through the stage, and with the texts in padded words.
  for (bool words : {false, true}) {
    SCOPED_TRACE(words ? "words" : "stage");
    RowBatch batch;
    batch.reset(layout, 40, words);
    for (const Cells& c : rows) {
      for (int k = 0; k < 4; ++k) row.getAllColForWrite()[k] = const_cast<unsigned char*>(c.cell[k]);
      EXPECT_EQ(batch.add(row, 1u << 30, 1000), false);
    }
    batch.seal();
    ASSERT_EQ(batch.rows(), static_cast<int>(rows.size()));
    EXPECT_EQ(batch.firstRow(), 40);

    OneRow view;
    view.copyFrom(&layout->columns);
    RowBatch::Cursor cursor;
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      batch.next(&cursor, &view);
      for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        if (!rows[r].cell[k]) {
          EXPECT_EQ(view.allCol[k], nullptr);
          continue;
        }
        ASSERT_NE(view.allCol[k], nullptr);
        EXPECT_EQ(bytesOf(view.allCol[k], rows[r].size[k]), bytesOf(rows[r].cell[k], rows[r].size[k]));
      }
    }
    EXPECT_EQ(cursor.at, batch.bytes());

    // Emptied for new rows, the batch keeps nothing of the old ones.
    batch.reset(layout, 0);
    EXPECT_EQ(batch.rows(), 0);
    EXPECT_EQ(batch.bytes(), 0u);
  }
}

// Rows without texts are stored cell by cell, not through the stage: nulls, keys and numbers in
// many rows, across the growth of the batch, come back in order.
TEST(RowBatch, RowsOfNumbersAndKeys) {
  OneRow row;
  row.setNumberOfColumns(3);
  row.setMetaType(0, MetaInfo(MetaNumber, -1));
  row.setMetaType(1, MetaInfo(MetaKey, -1));
  row.setMetaType(2, MetaInfo(MetaNumber, -1));
  auto layout = std::make_shared<const ColumnLayout>(row);
  ASSERT_FALSE(layout->hasText);

  const int rows = 20000;  // 400 KB of cells: the batch grows from its least size
  std::vector<double> numbers(2 * rows);
  std::vector<unsigned> keys(rows);
  RowBatch batch;
  batch.reset(layout, 0);
  for (int r = 0; r < rows; ++r) {
    numbers[2 * r] = r * 0.5;
    numbers[2 * r + 1] = -r;
    keys[r] = static_cast<unsigned>(r * 7);
    row.getAllColForWrite()[0] = r % 5 == 0 ? nullptr : reinterpret_cast<unsigned char*>(&numbers[2 * r]);
    row.getAllColForWrite()[1] = r % 3 == 0 ? nullptr : reinterpret_cast<unsigned char*>(&keys[r]);
    row.getAllColForWrite()[2] = reinterpret_cast<unsigned char*>(&numbers[2 * r + 1]);
    batch.add(row, 1u << 30, 1 << 30);
  }
  batch.seal();

  OneRow view;
  view.copyFrom(&layout->columns);
  RowBatch::Cursor cursor;
  for (int r = 0; r < rows; ++r) {
    SCOPED_TRACE(r);
    batch.next(&cursor, &view);
    if (r % 5 == 0) {
      EXPECT_EQ(view.allCol[0], nullptr);
    } else {
      ASSERT_NE(view.allCol[0], nullptr);
      EXPECT_EQ(bytesOf(view.allCol[0], 8), bytesOf(&numbers[2 * r], 8));
    }
    if (r % 3 == 0) {
      EXPECT_EQ(view.allCol[1], nullptr);
    } else {
      ASSERT_NE(view.allCol[1], nullptr);
      EXPECT_EQ(bytesOf(view.allCol[1], 4), bytesOf(&keys[r], 4));
    }
    ASSERT_NE(view.allCol[2], nullptr);
    EXPECT_EQ(bytesOf(view.allCol[2], 8), bytesOf(&numbers[2 * r + 1], 8));
  }
  EXPECT_EQ(cursor.at, batch.bytes());
}

}  // namespace
