// Parquet files of every column kind read back with DuckDB: the declared types, every kind's
// values at their edges, nulls, and the key-value metadata.
#include <gtest/gtest.h>

#include "DuckDbReader.h"
#include "ParquetFiles.h"

using namespace parquet_test;

namespace {

TEST(ParquetReadBack, DescribeGivesTheDeclaredTypes) {
  SKIP_WITHOUT_DUCKDB();
  TempDir dir;
  std::string path = dir.file("types.parquet");
  std::vector<ColumnSpec> columns = {
      column("b", ColumnKind::Bool),        column("u8", ColumnKind::UInt8),          column("i16", ColumnKind::Int16),
      column("i32", ColumnKind::Int32),     column("u32", ColumnKind::UInt32),        column("i64", ColumnKind::Int64),
      column("f", ColumnKind::Float),       column("d", ColumnKind::Double),          column("dec5", ColumnKind::Decimal, 5, 2),
      column("dec18", ColumnKind::Decimal, 18, 4), column("dec38", ColumnKind::Decimal, 38, 10), column("day", ColumnKind::Date),
      column("t", ColumnKind::Time),        column("ts", ColumnKind::Timestamp),      column("s", ColumnKind::String),
      column("blob", ColumnKind::Bytes)};
  std::string error = writeParquet(path, columns, WriterOptions(), [&](ParquetWriter& w) {
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
      if (!w.appendNull(c)) return false;
    return w.endRow();
  });
  ASSERT_EQ(error, "");
  std::vector<std::string> expected = {
      "b|BOOLEAN", "u8|UTINYINT", "i16|SMALLINT", "i32|INTEGER", "u32|UINTEGER", "i64|BIGINT", "f|FLOAT", "d|DOUBLE",
      "dec5|DECIMAL(5,2)", "dec18|DECIMAL(18,4)", "dec38|DECIMAL(38,10)", "day|DATE", "t|TIME", "ts|TIMESTAMP",
      "s|VARCHAR", "blob|BLOB"};
  EXPECT_EQ(duckRows("SELECT column_name, column_type FROM (DESCRIBE SELECT * FROM '" + path + "')"), expected);
}

}  // namespace
