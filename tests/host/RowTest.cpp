// Rows and cells: the arena, OneRow's columns, text cells from QString, reading cells back by
// meta type, and the in-memory table that feeds input pins.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/ActionItem.h"
#include "host/CellReader.h"
#include "host/HostUtil.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"
#include "host/TableSource.h"

namespace {

// Allocates blocks of the sizes given, fills each with its own pattern, and checks every block
// afterwards: blocks of one row must not move or overlap, whatever growth happened in between.
void fillAndCheckRow(RowBuffer& buffer, const std::vector<int>& sizes) {
  std::vector<unsigned char*> blocks;
  for (size_t i = 0; i < sizes.size(); ++i) {
    unsigned char* p = buffer.alloc(sizes[i]);
    ASSERT_NE(p, nullptr) << "block " << i << " of " << sizes[i];
    std::memset(p, static_cast<int>(i * 37 + 1) & 0xFF, sizes[i]);
    blocks.push_back(p);
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (int b = 0; b < sizes[i]; ++b) {
      ASSERT_EQ(blocks[i][b], static_cast<unsigned char>((i * 37 + 1) & 0xFF))
          << "block " << i << " byte " << b;
    }
  }
}

std::vector<int> rowShape() {
  std::vector<int> sizes;
  for (int i = 0; i < 200; ++i) sizes.push_back((i * 53) % 300);
  sizes.push_back(5000);  // larger than a chunk
  sizes.push_back(0);
  sizes.push_back(3);
  return sizes;
}

TEST(RowBuffer, BlocksOfOneRowStayValidUntilReset) {
  RowBuffer buffer(512);
  fillAndCheckRow(buffer, rowShape());
}

TEST(RowBuffer, RowsOfTheSameNeedsDoNotGrowTheArena) {
  RowBuffer buffer(512);
  fillAndCheckRow(buffer, rowShape());
  buffer.reset();
  const long long afterFirstRow = buffer.reservedBytes();
  EXPECT_GT(afterFirstRow, 0);
  for (int row = 0; row < 20; ++row) {
    fillAndCheckRow(buffer, rowShape());
    buffer.reset();
    EXPECT_EQ(buffer.reservedBytes(), afterFirstRow) << "row " << row;
  }
}

TEST(RowBuffer, BigBlocksZeroSizesAndRelease) {
  RowBuffer fresh(64);
  EXPECT_NE(fresh.alloc(0), nullptr);  // even before any memory is held
  RowBuffer buffer(64);
  fillAndCheckRow(buffer, {10, 1 << 20, 10, 1 << 21, 0});
  EXPECT_GE(buffer.reservedBytes(), (1 << 20) + (1 << 21));
  buffer.reset();
  const long long held = buffer.reservedBytes();
  fillAndCheckRow(buffer, {1 << 21, 1 << 20, 20});
  buffer.reset();
  EXPECT_EQ(buffer.reservedBytes(), held);  // big blocks are kept for reuse
  buffer.deepReset(0);
  EXPECT_EQ(buffer.reservedBytes(), 0);
  EXPECT_NE(buffer.alloc(0), nullptr);
  fillAndCheckRow(buffer, {100, 200});
}

TEST(OneRow, ColumnsKeepTheirStateWhenTheRowIsResized) {
  static unsigned char cellA[1] = {0x81}, cellB[1] = {0x80};
  OneRow row;
  row.setNumberOfColumns(2);
  row.setColName({"a", "b"});
  row.setMetaType(1, MetaInfo(MetaNumber, -1));
  row.getAllColForWrite()[0] = cellA;
  row.getAllColForWrite()[1] = cellB;

  row.setNumberOfColumns(40);  // beyond the first capacity
  ASSERT_EQ(row.numberOfColumns, 40);
  EXPECT_EQ(row.getColName(0), "a");
  EXPECT_EQ(row.getMetaType(1), MetaInfo(MetaNumber, -1));
  EXPECT_EQ(row.allCol[0], cellA);
  EXPECT_EQ(row.allCol[1], cellB);
  for (int c = 2; c < 40; ++c) {
    EXPECT_EQ(row.allCol[c], nullptr);
    EXPECT_TRUE(row.getColName(c).isEmpty());
    EXPECT_EQ(row.getMetaType(c).metaType, MetaText);
  }

  // Columns dropped by shrinking come back as new columns.
  row.setMetaType(2, MetaInfo(MetaKey, -1));
  row.getAllColForWrite()[2] = cellA;
  row.setNumberOfColumns(2);
  row.setNumberOfColumns(3);
  EXPECT_EQ(row.allCol[2], nullptr);
  EXPECT_EQ(row.getMetaType(2).metaType, MetaText);

  row.setColName({"x"});  // fewer names: the rest stay
  EXPECT_EQ(row.getColNamesDeep(), QVector<QString>({"x", "b", ""}));
  row.setColName({"p", "q", "r", "s"});  // more names: the extra one is ignored
  EXPECT_EQ(row.getColNamesDeep(), QVector<QString>({"p", "q", "r"}));
}

TEST(OneRow, CopyFromAndColumnLookup) {
  static unsigned char cell[1] = {0x81};
  OneRow input;
  input.setNumberOfColumns(3);
  input.setColName({"Id", "PEM", "Id"});
  input.setMetaType(0, MetaInfo(MetaKey, -1));
  input.getAllColForWrite()[1] = cell;

  OneRow output;
  output.setNumberOfColumns(7);
  output.copyFrom(&input);
  ASSERT_EQ(output.numberOfColumns, 3);
  EXPECT_EQ(output.getColNamesDeep(), input.getColNamesDeep());
  EXPECT_EQ(output.getMetaType(0), MetaInfo(MetaKey, -1));
  EXPECT_EQ(output.allCol[1], cell);
  EXPECT_EQ(output.getIndexOfColumn("Id"), 0);  // the first of that name
  EXPECT_EQ(output.getIndexOfColumn("PEM"), 1);
  EXPECT_EQ(output.getIndexOfColumn("pem"), -1);
  EXPECT_EQ(output.getIndexOfColumn("absent"), -1);
}

TEST(TextCells, PrefixesAtEveryRangeBoundaryReadBack) {
  struct Case { int count; std::vector<unsigned char> prefix; };
  const Case cases[] = {
      {0, {0x80}},
      {1, {0x81}},
      {126, {0xFE}},
      {127, {0x7F, 0x80}},
      {16255, {0x7F, 0xFE}},
      {16256, {0x00, 0x7F, 0x80}},
      {2080767, {0x7F, 0x7F, 0xFE}},
      {2080768, {0x00, 0x00, 0x7F, 0x80}},
      {268435455, {0x7F, 0x7F, 0x7F, 0xFF}},
  };
  RowBuffer buffer(1024);
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = c.prefix;
    bytes.push_back(0x41);
    int prefixBytes = 0;
    EXPECT_EQ(readTextCount(bytes.data(), &prefixBytes), c.count);
    EXPECT_EQ(prefixBytes, static_cast<int>(c.prefix.size())) << c.count;

    if (c.count < 1 || c.count > 2080768) continue;  // the last one would take 512 MB
    QString text(c.count - 1, Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) text[i] = QChar(static_cast<ushort>(0x100 + i % 5000));
    buffer.reset();
    const unsigned char* cell = bytesFromQString(&buffer, text);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(cell, cell + c.prefix.size()), c.prefix) << c.count;
    CellValue value = readCell(cell, MetaInfo());
    ASSERT_EQ(value.kind, CellKind::Text) << c.count;
    EXPECT_EQ(value.units, cell + c.prefix.size());
    EXPECT_EQ(cellText(value), text) << c.count;
  }
  // A fourth byte ends the prefix even with its high bit clear.
  const unsigned char open[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x81};
  int prefixBytes = 0;
  EXPECT_EQ(readTextCount(open, &prefixBytes), 268435455);
  EXPECT_EQ(prefixBytes, 4);
}

// An armed arena refuses exactly the chosen request, whether that request would be served from the
// current chunk, a new one or a reused one; the blocks served around it stay valid, and the
// arena works as before once the refusal has happened or the hook is turned off.
TEST(RowBuffer, FailRequestRefusesExactlyTheChosenRequest) {
  const std::vector<int> sizes = {10, 0, 3000, 7, 1 << 16, 1};
  for (long long n = 0; n <= 6; ++n) {
    SCOPED_TRACE(n);
    RowBuffer buffer(512);
    for (int pass = 0; pass < 2; ++pass) {  // the second row runs on chunks already held
      if (pass == 1) buffer.reset();
      buffer.failRequest(n);
      long long counted = 0;
      std::vector<std::pair<unsigned char*, int>> blocks;
      for (size_t i = 0; i < sizes.size(); ++i) {
        unsigned char* p = buffer.alloc(sizes[i]);
        if (sizes[i] == 0) {
          EXPECT_NE(p, nullptr);  // asks for nothing, so is never refused or counted
          continue;
        }
        if (counted++ == n) {
          EXPECT_EQ(p, nullptr) << "request " << i;
          EXPECT_TRUE(buffer.requestFailed());
          continue;
        }
        ASSERT_NE(p, nullptr) << "request " << i;
        std::memset(p, static_cast<int>(i + 1), sizes[i]);
        blocks.push_back({p, static_cast<int>(i + 1)});
      }
      EXPECT_EQ(buffer.requestFailed(), n < counted);
      for (const auto& block : blocks) EXPECT_EQ(block.first[0], block.second);
      for (size_t a = 0; a + 1 < blocks.size(); ++a)
        EXPECT_NE(blocks[a].first, blocks[a + 1].first);
      buffer.failRequest(-1);
      fillAndCheckRow(buffer, {100, 5000, 3});
    }
  }
}

// bytesFromQString hands a refusal on as null; the table source ends its rows there and says why.
TEST(RowBuffer, RefusalReachesTextCellsAndTheTableSource) {
  RowBuffer buffer(64);
  buffer.failRequest(0);
  EXPECT_EQ(bytesFromQString(&buffer, QStringLiteral("abc")), nullptr);
  EXPECT_NE(bytesFromQString(&buffer, QStringLiteral("abc")), nullptr);

  TableSource table({"a", "b"});
  table.addRow({"x", "y"});
  table.addRow({"z", "w"});
  table.addRow({"u", "v"});
  table.arena().failRequest(3);  // the second cell of row 1
  EXPECT_NE(table.nextRow(), nullptr);
  EXPECT_EQ(table.nextRow(), nullptr);
  EXPECT_TRUE(table.failed());
  EXPECT_EQ(table.error(), "Error: out of memory at line 1");
  EXPECT_EQ(table.nextRow(), nullptr);
  table.rewind();
  EXPECT_FALSE(table.failed());
  for (int i = 0; i < 3; ++i) EXPECT_NE(table.nextRow(), nullptr) << i;
}

TEST(TextCells, UnitsAreLittleEndianAndUnaligned) {
  RowBuffer buffer(64);
  buffer.alloc(1);  // make the cell start at an odd address
  const QString text = QString::fromUtf8("h\xC3\xA9\xF0\x9F\x98\x80");  // h, é, one pair
  const unsigned char* cell = bytesFromQString(&buffer, text);
  const unsigned char expected[] = {0x85, 'h', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(std::memcmp(cell, expected, sizeof expected), 0);
  EXPECT_EQ(cellText(readCell(cell, MetaInfo())), text);
  const unsigned char* empty = bytesFromQString(&buffer, QString(""));
  EXPECT_EQ(empty[0], 0x81);
}

TEST(CellReader, ValuesByMetaType) {
  auto bytesOf = [](quint64 bits) {
    std::vector<unsigned char> b(9);
    std::memcpy(b.data() + 1, &bits, 8);  // at an odd offset
    return b;
  };
  const MetaInfo number(MetaNumber, -1), key(MetaKey, -1), text;

  double d = -2.5;
  quint64 bits;
  std::memcpy(&bits, &d, 8);
  auto b = bytesOf(bits);
  CellValue v = readCell(b.data() + 1, number);
  EXPECT_EQ(v.kind, CellKind::Number);
  EXPECT_EQ(v.number, -2.5);

  b = bytesOf(0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(readCell(b.data() + 1, number).kind, CellKind::Missing);
  for (quint64 nan : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0xFFFFFFFFFFFFFFFEull}) {
    b = bytesOf(nan);
    v = readCell(b.data() + 1, number);
    EXPECT_EQ(v.kind, CellKind::Number);
    EXPECT_TRUE(std::isnan(v.number));
  }

  b = bytesOf(0xFFFFFFFF00000007ull);  // only four bytes are read
  v = readCell(b.data() + 1, key);
  EXPECT_EQ(v.kind, CellKind::Key);
  EXPECT_EQ(v.key, 7u);
  b = bytesOf(0xFFFFFFFFull);
  EXPECT_EQ(readCell(b.data() + 1, key).kind, CellKind::Missing);
  b = bytesOf(0xFFFFFFFEull);
  EXPECT_EQ(readCell(b.data() + 1, key).key, 0xFFFFFFFEu);

  const unsigned char missing[] = {0x80}, empty[] = {0x81};
  EXPECT_EQ(readCell(missing, text).kind, CellKind::Missing);
  v = readCell(empty, text);
  EXPECT_EQ(v.kind, CellKind::Text);
  EXPECT_EQ(v.length, 0);
  EXPECT_TRUE(cellText(v).isEmpty());
  EXPECT_FALSE(cellText(v).isNull());
  EXPECT_EQ(readCell(missing, MetaInfo('X', 3)).kind, CellKind::Missing);  // other types read as text

  for (const MetaInfo& meta : {number, key, text}) {
    EXPECT_EQ(readCell(nullptr, meta).kind, CellKind::Missing);
  }
  EXPECT_TRUE(cellText(readCell(nullptr, text)).isNull());
}

TEST(TableSource, FeedsAnInputPinWithTypedCells) {
  TableSource table({"Text", "Number", "Key"});
  table.setMetaType(1, MetaInfo(MetaNumber, -1));
  table.setMetaType(2, MetaInfo(MetaKey, -1));
  table.addRow({"x\xC3\xA9", "1.5", "7"});
  table.addRow({"", "", ""});
  table.addRow({QString(), "abc", "-1"});
  table.addRow({"short"});
  ASSERT_EQ(table.rowCount(), 4);

  struct Expected { CellKind text; QString value; CellKind number; double n; CellKind key; quint32 k; };
  const Expected expected[] = {
      {CellKind::Text, QString::fromUtf8("x\xC3\xA9"), CellKind::Number, 1.5, CellKind::Key, 7},
      {CellKind::Text, "", CellKind::Missing, 0, CellKind::Missing, 0},
      {CellKind::Missing, QString(), CellKind::Missing, 0, CellKind::Missing, 0},
      {CellKind::Text, "short", CellKind::Missing, 0, CellKind::Missing, 0},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Expected& e : expected) {
      const OneRow* row = table.nextRow();
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(row->numberOfColumns, 3);
      EXPECT_EQ(row->getColName(1), "Number");
      CellValue t = readCell(row->allCol[0], row->getMetaType(0));
      CellValue n = readCell(row->allCol[1], row->getMetaType(1));
      CellValue k = readCell(row->allCol[2], row->getMetaType(2));
      EXPECT_EQ(t.kind, e.text);
      EXPECT_EQ(cellText(t), e.value);
      EXPECT_EQ(n.kind, e.number);
      if (e.number == CellKind::Number) {
        EXPECT_EQ(n.number, e.n);
      }
      EXPECT_EQ(k.kind, e.key);
      if (e.key == CellKind::Key) {
        EXPECT_EQ(k.key, e.k);
      }
    }
    EXPECT_EQ(table.nextRow(), nullptr);
    table.rewind();
  }
}

}  // namespace
