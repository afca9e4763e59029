// Parquet files whose row groups, pages and dictionaries cross their limits (made small here),
// under each codec and with several encoding threads, read back with DuckDB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuckDbReader.h"
#include "ParquetFiles.h"

using namespace parquet_test;
using namespace extraio::parquet;

namespace {

// Columns of each encoding path: fixed-width numbers, booleans (packed eight to a byte), dictionary
// text and PLAIN text of varying length, each with nulls at their own rhythm.
std::vector<ColumnDef> mixedColumns() {
  ColumnDef plainText = ColumnDef("t", ColumnKind::String);
  // Text columns use a dictionary unless told otherwise, so switching it off here is what sends t
  // down the PLAIN path while s, of the same kind, stays on the dictionary path.
  plainText.dictionary = false;
  return {ColumnDef("i", ColumnKind::Int64), ColumnDef("b", ColumnKind::Bool), ColumnDef("s", ColumnKind::String), plainText};
}

// Lengths run from 0 to 49 and the letter changes with every row: row 1 gives "b", row 51 gives
// "z". Rows 0, 50, 100 and so on give an empty text, which has to read back as empty and not as
// null.
std::string textOf(int row) { return std::string(static_cast<size_t>(row % 50), static_cast<char>('a' + row % 26)); }

// Gives each column one value or null for the row and then ends it; the chain stops at the first
// call that fails. expectedMixed repeats these formulas, so a change to one needs the same change
// in the other. The null periods 7, 11, 5 and 17 are different primes, so the columns' null
// patterns keep shifting against each other.
bool appendMixed(ParquetWriter& w, int rows) {
  for (int r = 0; r < rows; ++r) {
    // Only 13 different texts occur, which keeps the dictionary of s small however many rows are
    // written.
    std::string s = "s" + std::to_string(r % 13), t = textOf(r);
    // The numbers start negative and change sign on the way: row 70 gives -100, row 71 gives 41.
    bool ok = (r % 7 == 3 ? w.appendNull(0) : w.appendInteger(0, int64_t(r) * r - 5000)) &&
              (r % 11 == 0 ? w.appendNull(1) : w.appendBool(1, r % 3 == 0)) &&
              (r % 5 == 0 ? w.appendNull(2) : w.appendBytes(2, s.data(), s.size())) &&
              (r % 17 == 1 ? w.appendNull(3) : w.appendBytes(3, t.data(), t.size())) && w.endRow();
    if (!ok) return false;
  }
  return true;
}

// The rows as duckdb-query.js prints them.
std::vector<std::string> expectedMixed(int rows) {
  std::vector<std::string> lines;
  for (int r = 0; r < rows; ++r) {
    // Row 0 comes out as "-5000|NULL|NULL|", with an empty text at the end, and row 1 as
    // "-4999|false|s1|NULL".
    std::string line = r % 7 == 3 ? "NULL" : std::to_string(int64_t(r) * r - 5000);
    line += r % 11 == 0 ? "|NULL" : r % 3 == 0 ? "|true" : "|false";
    line += r % 5 == 0 ? "|NULL" : "|s" + std::to_string(r % 13);
    line += r % 17 == 1 ? "|NULL" : "|" + textOf(r);
    lines.push_back(line);
  }
  return lines;
}

// SQL promises no order without ORDER BY, so the row's position in the file is requested and
// sorted on. The path goes into a quoted literal as it is and must not hold a single quote.
std::string inOrder(const std::string& path) {
  return "SELECT i, b, s, t FROM read_parquet('" + path + "', file_row_number = true) ORDER BY file_row_number";
}

TEST(ParquetLimits, RowGroupsEndAtTheirRowAndByteLimits) {
  SKIP_WITHOUT_DUCKDB();
  struct Case {
    // In each case one of the two limits is far out of reach (1 << 30 bytes or 1 << 20 rows), so
    // the other one alone decides where groups end.
    int64_t groupRows, groupBytes;
    int rows;
    // A group ends once its bytes reach the limit: 111 rows make 999 bytes and stay open, the
    // 112th makes 1008 and closes it, so 300 rows split into 112, 112 and 76. Exactly 100 rows
    // under a limit of 100 give one group and no empty one after it.
    std::vector<std::string> sizes;  // rows of each row group
  };
  // An Int64 row holds 9 bytes (the value and its definition level): 1000 bytes end a group at 112 rows.
  std::vector<Case> cases = {{100, 1 << 30, 100, {"100"}},       {100, 1 << 30, 101, {"100", "1"}},
                             {100, 1 << 30, 250, {"100", "100", "50"}}, {1 << 20, 1000, 300, {"112", "112", "76"}},
                             {1, 1 << 30, 3, {"1", "1", "1"}}};
  TempDir dir;
  for (const Case& c : cases) {
    WriterOptions options;
    options.rowGroupRows = c.groupRows;
    options.rowGroupBytes = c.groupBytes;
    std::string path = dir.file("groups.parquet");
    ASSERT_EQ(writeParquet(path, {ColumnDef("i", ColumnKind::Int64)}, options, [&](ParquetWriter& w) {
                for (int r = 0; r < c.rows; ++r)
                  if (!w.appendInteger(0, r) || !w.endRow()) return false;
                return true;
              }),
              "");
    // parquet_metadata returns a line for each column chunk, which is a line for each row group
    // only because the file has a single column.
    EXPECT_EQ(duckRows("SELECT row_group_num_rows FROM parquet_metadata('" + path + "') ORDER BY row_group_id"), c.sizes)
        << c.rows << " rows";
    // The values are 0 to rows - 1, so 250 rows must sum to 31125; a row lost or written twice at
    // a group boundary changes the count.
    int64_t sum = int64_t(c.rows) * (c.rows - 1) / 2;
    EXPECT_EQ(duckRows("SELECT count(*), sum(i) FROM '" + path + "'"),
              std::vector<std::string>{std::to_string(c.rows) + "|" + std::to_string(sum)});
  }
}

TEST(ParquetLimits, ValuesAcrossPagesAndRowGroupsReadBackEqual) {
  SKIP_WITHOUT_DUCKDB();
  struct Case {
    size_t pageBytes, pageRows;
    int64_t groupRows;
  };
  // Pages cut by bytes (numbers, texts, packed booleans, dictionary indices), by rows (37: never a
  // whole byte of booleans), and one page a row group.
  std::vector<Case> cases = {{32, 1 << 20, 1000}, {1 << 20, 37, 700}, {1 << 20, 1 << 20, 1 << 20}};
  // With 1000 rows to a group this makes groups of 1000, 1000 and 500 rows, with 700 it makes
  // three of 700 and one of 400, and the last case keeps all rows in one group.
  const int rows = 2500;
  TempDir dir;
  for (const Case& c : cases) {
    WriterOptions options;
    options.pageBytes = c.pageBytes;
    options.pageRows = c.pageRows;
    options.rowGroupRows = c.groupRows;
    std::string path = dir.file("pages.parquet");
    std::vector<PlacedRowGroup> groups;
    ASSERT_EQ(writeParquet(path, mixedColumns(), options, [&](ParquetWriter& w) { return appendMixed(w, rows); }, &groups), "");
    // Without any group the loops below would check nothing and still pass.
    ASSERT_FALSE(groups.empty());
    // Even the smallest chunk must split: the last group of the first case has 500 rows, 46 of
    // them null in b, and the 454 booleans left need 57 bytes against pages of 32. Exact page
    // counts depend on the column's encoding, so only a lower bound is checked.
    int32_t expectedPages = c.pageBytes == 32 || c.pageRows == 37 ? 2 : 1;  // at least this many in each chunk
    for (const PlacedRowGroup& group : groups)
      for (const EncodedChunk& chunk : group.chunks) EXPECT_GE(chunk.dataPages, expectedPages) << c.pageBytes;
    EXPECT_EQ(duckRows(inOrder(path)), expectedMixed(rows)) << "pages of " << c.pageBytes << " bytes, " << c.pageRows << " rows";
  }
}

TEST(ParquetLimits, EachCodecReadsBackTheSame) {
  SKIP_WITHOUT_DUCKDB();
  TempDir dir;
  for (auto [name, shown] : {std::pair<const char*, const char*>{"zstd", "ZSTD"}, {"snappy", "SNAPPY"}, {"none", "UNCOMPRESSED"}}) {
    WriterOptions options;
    ASSERT_TRUE(codecFromName(name, &options.codec));
    options.pageBytes = 512;
    std::string path = dir.file(std::string(name) + ".parquet");
    ASSERT_EQ(writeParquet(path, mixedColumns(), options, [&](ParquetWriter& w) { return appendMixed(w, 1200); }), "");
    // A single line from DISTINCT means that all chunks of the file carry this codec.
    EXPECT_EQ(duckRows("SELECT DISTINCT compression FROM parquet_metadata('" + path + "')"), std::vector<std::string>{shown});
    EXPECT_EQ(duckRows(inOrder(path)), expectedMixed(1200)) << name;
  }
  Codec codec;
  EXPECT_FALSE(codecFromName("gzip", &codec));
}

TEST(ParquetLimits, DictionaryFallsBackToPlainPastItsLimit) {
  SKIP_WITHOUT_DUCKDB();
  // Row group 0: 50 distinct texts outgrow a dictionary of 200 bytes; row group 1 repeats three
  // texts and keeps its dictionary.
  WriterOptions options;
  // The texts of row group 0 pass 200 bytes at the 13th value (ten of 16 bytes and three of 17
  // make 211), while the three repeated texts take 30 bytes.
  options.dictionaryLimit = 200;
  // Matches the r < 50 below, so that each kind of text fills exactly one row group.
  options.rowGroupRows = 50;
  options.pageBytes = 100;
  TempDir dir;
  std::string path = dir.file("dictionary.parquet");
  std::vector<std::string> expected;
  ASSERT_EQ(writeParquet(path, {ColumnDef("s", ColumnKind::String)}, options, [&](ParquetWriter& w) {
              for (int r = 0; r < 100; ++r) {
                std::string s = r < 50 ? "distinct value " + std::to_string(r) : "repeated " + std::to_string(r % 3);
                expected.push_back(s);
                if (!w.appendBytes(0, s.data(), s.size()) || !w.endRow()) return false;
              }
              return true;
            }),
            "");
  // Group 0 shows neither a dictionary page nor dictionary indices, so the fallback covers its
  // whole chunk. In group 1 PLAIN is the encoding of the dictionary page itself, and RLE that of
  // the definition levels.
  EXPECT_EQ(duckRows("SELECT row_group_id, encodings, dictionary_page_offset IS NOT NULL FROM parquet_metadata('" + path +
                     "') ORDER BY row_group_id"),
            (std::vector<std::string>{"0|PLAIN, RLE|false", "1|PLAIN, RLE, RLE_DICTIONARY|true"}));
  EXPECT_EQ(duckRows("SELECT s FROM read_parquet('" + path + "', file_row_number = true) ORDER BY file_row_number"), expected);
}

TEST(ParquetLimits, ThreadsWriteTheBytesOfOneThread) {
  SKIP_WITHOUT_DUCKDB();
  TempDir dir;
  std::string bytes[2];
  for (int threads : {1, 4}) {
    WriterOptions options;
    options.threads = threads;
    // 3000 rows make 31 groups of four columns, plenty of chunks for threads to complete out of
    // order.
    options.rowGroupRows = 97;
    options.pageBytes = 300;
    std::string path = dir.file("threads" + std::to_string(threads) + ".parquet");
    ASSERT_EQ(writeParquet(path, mixedColumns(), options, [&](ParquetWriter& w) { return appendMixed(w, 3000); }), "");
    // One thread's file goes to index 0 and four threads' file to index 1. Only the second is
    // queried, since the comparison below carries the result over to the first.
    bytes[threads == 4] = readFile(path);
    if (threads == 4) {
      EXPECT_EQ(duckRows(inOrder(path)), expectedMixed(3000));
    }
  }
  // readFile returns an empty string for a file it cannot open, and two empty strings would
  // compare equal.
  EXPECT_GT(bytes[0].size(), 1000u);
  // EXPECT_TRUE on the comparison keeps a failure from printing both binary files; the sizes are
  // shown instead.
  EXPECT_TRUE(bytes[0] == bytes[1]) << "4 threads wrote " << bytes[1].size() << " bytes, 1 thread " << bytes[0].size();
}

}  // namespace
