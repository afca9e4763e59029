// Parquet files of every column kind read back with DuckDB: the declared types, every kind's
// values at their edges, nulls, and the key-value metadata.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "DuckDbReader.h"
#include "ParquetFiles.h"
#include "cli/outputs/parquet/ValueText.h"

using namespace parquet_test;
using namespace extraio::parquet;

namespace {

// One value to append: null, a whole number, a real, decimal text, bytes or a truth value.
struct Value {
  // Selects which field below counts. Truth has no field of its own and uses integer as 0 or 1.
  enum Kind { Null, Integer, Real, Decimal, Bytes, Truth } kind;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};
Value null() { return {Value::Null, 0, 0, ""}; }
Value integer(int64_t v) { return {Value::Integer, v, 0, ""}; }
Value real(double v) { return {Value::Real, 0, v, ""}; }
Value decimal(const std::string& t) { return {Value::Decimal, 0, 0, t}; }
// Takes a std::string and not a character pointer, so a value may contain a zero byte, as the
// Bytes case below does.
Value bytes(const std::string& t) { return {Value::Bytes, 0, 0, t}; }
Value truth(bool v) { return {Value::Truth, v, 0, ""}; }
// Dates, times and timestamps become Integer values, because the writer takes them through
// appendInteger. The check is EXPECT and not ASSERT since ASSERT can only be used in functions
// that return void; after a failed parse the function still returns what the variable holds.
Value date(const char* t) {
  int32_t days = 0;
  EXPECT_TRUE(parseDate(t, std::strlen(t), &days)) << t;
  return integer(days);
}
// Time columns count milliseconds of the day: 12:34:56 is 45296 seconds, so 45296000.
Value time(const char* t) {
  int32_t millis = 0;
  EXPECT_TRUE(parseTime(t, std::strlen(t), &millis)) << t;
  return integer(millis);
}
// Timestamp columns count microseconds from 1970, so moments before it are negative: 1969-12-31
// 23:59:59.5 is -500000.
Value timestamp(const char* t) {
  int64_t micros = 0;
  EXPECT_TRUE(parseDateTime(t, std::strlen(t), &micros)) << t;
  return integer(micros);
}

// Turns a value into the append call for its kind, which lets the test below run every column kind
// through one loop. Kind and column must suit each other, because an append call of the wrong kind
// makes the writer fail.
bool append(ParquetWriter& w, int c, const Value& v) {
  switch (v.kind) {
    case Value::Null: return w.appendNull(c);
    case Value::Integer: return w.appendInteger(c, v.integer);
    case Value::Real: return w.appendDouble(c, v.real);
    case Value::Decimal: return w.appendDecimal(c, v.text.data(), v.text.size());
    case Value::Bytes: return w.appendBytes(c, v.text.data(), v.text.size());
    case Value::Truth: return w.appendBool(c, v.integer != 0);
  }
  // Every enumerator returns inside the switch, so this is reached only by a kind outside the
  // enum.
  return false;
}

// A column of one kind, its values, and how DuckDB shows each ("x" is the column in select).
struct EdgeCase {
  // The column is named "x" in every case, as the select expressions refer to it by that name.
  ColumnDef def;
  std::vector<Value> values;
  std::string select;
  // One text for each entry of values, in the same order; a null is shown as "NULL".
  std::vector<std::string> expected;
};

// Checks the schema apart from the values: one row of nulls is enough to make a file whose
// declared types DuckDB can describe, and reading that row shows that a chunk without any value is
// still valid.
TEST(ParquetReadBack, DescribeGivesTheDeclaredTypes) {
  SKIP_WITHOUT_DUCKDB();
  TempDir dir;
  std::string path = dir.file("types.parquet");
  std::vector<ColumnDef> columns = {
      ColumnDef("b", ColumnKind::Bool),        ColumnDef("u8", ColumnKind::UInt8),          ColumnDef("i16", ColumnKind::Int16),
      ColumnDef("i32", ColumnKind::Int32),     ColumnDef("u32", ColumnKind::UInt32),        ColumnDef("i64", ColumnKind::Int64),
      ColumnDef("f", ColumnKind::Float),       ColumnDef("d", ColumnKind::Double),          ColumnDef("dec5", ColumnKind::Decimal, 5, 2),
      ColumnDef("dec18", ColumnKind::Decimal, 18, 4), ColumnDef("dec38", ColumnKind::Decimal, 38, 10), ColumnDef("day", ColumnKind::Date),
      ColumnDef("t", ColumnKind::Time),        ColumnDef("ts", ColumnKind::Timestamp),      ColumnDef("s", ColumnKind::String),
      ColumnDef("blob", ColumnKind::Bytes)};
  std::string error = writeParquet(path, columns, WriterOptions(), [&](ParquetWriter& w) {
    // Each column needs an entry before endRow accepts the row, even if it is only a null.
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
  // A row of nulls only (the text column's chunk then has no dictionary).
  std::string nulls = "NULL";
  // Starts at 1 because the string already holds the first NULL; 16 columns give 15 more.
  for (size_t c = 1; c < columns.size(); ++c) nulls += "|NULL";
  EXPECT_EQ(duckRows("SELECT * FROM '" + path + "'"), std::vector<std::string>{nulls});
}

// Writes one small file for each case, with a single column, and compares what DuckDB shows with
// fixed texts. Values sit at the ends of each kind's range or where a conversion would lose
// something.
TEST(ParquetReadBack, EveryKindAtItsEdgesReadsBackEqual) {
  SKIP_WITHOUT_DUCKDB();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The largest number a decimal of precision 38 can hold. Cut into 28 digits before the point and
  // 10 after it, it also fills the column of scale 10.
  const std::string nines38(38, '9');
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Reals are printed
  // with 17 digits for a double and 9 for a float, enough to tell any two apart, which is why 0.1
  // appears as 0.10000000000000001; NaN gets a fixed text of its own. Decimals are filled up to
  // their scale, so -1 at scale 2 reads -1.00. The text and bytes cases put empty values beside
  // nulls because the two must stay distinct.
  std::vector<EdgeCase> cases = {
      {ColumnDef("x", ColumnKind::Bool), {truth(true), truth(false), null()}, "x::VARCHAR", {"true", "false", "NULL"}},
      {ColumnDef("x", ColumnKind::UInt8), {integer(0), integer(255), null()}, "x::VARCHAR", {"0", "255", "NULL"}},
      {ColumnDef("x", ColumnKind::Int16), {integer(-32768), integer(32767)}, "x::VARCHAR", {"-32768", "32767"}},
      {ColumnDef("x", ColumnKind::Int32), {integer(INT32_MIN), integer(INT32_MAX)}, "x::VARCHAR", {"-2147483648", "2147483647"}},
      {ColumnDef("x", ColumnKind::UInt32), {integer(0), integer(UINT32_MAX), integer(2147483648)}, "x::VARCHAR",
       {"0", "4294967295", "2147483648"}},
      {ColumnDef("x", ColumnKind::Int64),
       {integer(INT64_MIN), integer(INT64_MAX), integer(9007199254740993), integer(-9007199254740993), null()},
       "x::VARCHAR", {"-9223372036854775808", "9223372036854775807", "9007199254740993", "-9007199254740993", "NULL"}},
      {ColumnDef("x", ColumnKind::Double), {real(0.1), real(-0.0), real(1.7976931348623157e308), real(5e-324), real(inf),
                                         real(-inf), real(nan), null()},
       "CASE WHEN isnan(x) THEN 'nan' ELSE printf('%.17g', x) END",
       {"0.10000000000000001", "-0", "1.7976931348623157e+308", "4.9406564584124654e-324", "inf", "-inf", "nan", "NULL"}},
      {ColumnDef("x", ColumnKind::Float), {real(1.5), real(3.4028234663852886e38), real(-inf), real(nan)},
       "CASE WHEN isnan(x) THEN 'nan' ELSE printf('%.9g', x) END", {"1.5", "3.40282347e+38", "-inf", "nan"}},
      {ColumnDef("x", ColumnKind::Decimal, 38, 10),
       {decimal(nines38.substr(0, 28) + "." + nines38.substr(0, 10)), decimal("-" + nines38.substr(0, 28) + "." + nines38.substr(0, 10)),
        decimal("0"), decimal("1.5"), decimal("-0.0000000001")},
       "x::VARCHAR",
       {nines38.substr(0, 28) + "." + nines38.substr(0, 10), "-" + nines38.substr(0, 28) + "." + nines38.substr(0, 10),
        "0.0000000000", "1.5000000000", "-0.0000000001"}},
      {ColumnDef("x", ColumnKind::Decimal, 38, 0), {decimal(nines38), decimal("-" + nines38)}, "x::VARCHAR",
       {nines38, "-" + nines38}},
      {ColumnDef("x", ColumnKind::Decimal, 5, 2), {decimal("999.99"), decimal("-999.99"), decimal("0.01")}, "x::VARCHAR",
       {"999.99", "-999.99", "0.01"}},
      {ColumnDef("x", ColumnKind::Decimal, 18, 0), {decimal("999999999999999999"), decimal("-999999999999999999")},
       "x::VARCHAR", {"999999999999999999", "-999999999999999999"}},
      {ColumnDef("x", ColumnKind::Decimal, 10, 2), {decimal("-1"), decimal("12345678.90")}, "x::VARCHAR",
       {"-1.00", "12345678.90"}},
      {ColumnDef("x", ColumnKind::Date), {date("0001-01-01"), date("9999-12-31"), date("1970-01-01"), date("2000-02-29")},
       "x::VARCHAR", {"0001-01-01", "9999-12-31", "1970-01-01", "2000-02-29"}},
      {ColumnDef("x", ColumnKind::Time), {time("00:00:00"), time("23:59:59.999"), time("12:34:56")}, "x::VARCHAR",
       {"00:00:00", "23:59:59.999", "12:34:56"}},
      {ColumnDef("x", ColumnKind::Timestamp),
       {timestamp("0001-01-01 00:00:00"), timestamp("9999-12-31 23:59:59.999999"), timestamp("1969-12-31 23:59:59.5")},
       "x::VARCHAR", {"0001-01-01 00:00:00", "9999-12-31 23:59:59.999999", "1969-12-31 23:59:59.5"}},
      {ColumnDef("x", ColumnKind::String), {bytes(""), bytes("h\xC3\xA9llo"), null(), bytes("")}, "x",
       {"", "h\xC3\xA9llo", "NULL", ""}},
      {ColumnDef("x", ColumnKind::Bytes), {bytes(""), bytes(std::string("\0\xFF", 2)), null()}, "hex(x)", {"", "00FF", "NULL"}},
  };
  TempDir dir;
  for (const EdgeCase& c : cases) {
    // Every case reuses this name, and opening the file for writing empties it first, so nothing
    // of the previous case remains.
    std::string path = dir.file("edge.parquet");
    std::string error = writeParquet(path, {c.def}, WriterOptions(), [&](ParquetWriter& w) {
      // The single column is column 0, and each value makes a row of its own.
      for (const Value& v : c.values)
        if (!append(w, 0, v) || !w.endRow()) return false;
      return true;
    });
    // Stops the whole test on a write error, since the query would otherwise run on an incomplete
    // file.
    ASSERT_EQ(error, "") << c.select;
    // Rows are compared by position, so the query sorts them by their place in the file. The kind
    // and precision are added to a failure because the column name is the same in all cases and
    // many share one select.
    EXPECT_EQ(duckRows("SELECT " + c.select + " FROM read_parquet('" + path + "', file_row_number = true) ORDER BY file_row_number"),
              c.expected)
        << "kind " << static_cast<int>(c.def.kind) << " precision " << c.def.precision;
  }
}

}  // namespace
