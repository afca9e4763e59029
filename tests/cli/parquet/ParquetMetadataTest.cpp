// What a Parquet file says of its values, read with DuckDB: column statistics with their
// orderings, key-value metadata, GeoParquet geometry columns; and the writer's refusals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DuckDbReader.h"
#include "ParquetFiles.h"
#include "cli/outputs/parquet/GeoJsonWkb.h"
#include "cli/outputs/parquet/GeoMetadata.h"
#include "cli/outputs/parquet/ValueText.h"

using namespace parquet_test;
using namespace extraio::parquet;

namespace {

// Writes four rows of values and one of nulls, then compares the minimum, maximum and null count
// that DuckDB finds in the metadata of each column. The values are picked so that comparing them
// as the wrong type would give a different minimum or maximum.
TEST(ParquetMetadata, StatisticsOrderEachKindAsItsType) {
  SKIP_WITHOUT_DUCKDB();
  std::vector<ColumnDef> columns = {ColumnDef("i32", ColumnKind::Int32), ColumnDef("u32", ColumnKind::UInt32),
                                     ColumnDef("i64", ColumnKind::Int64), ColumnDef("d", ColumnKind::Double),
                                     ColumnDef("f", ColumnKind::Float),   ColumnDef("dec", ColumnKind::Decimal, 38, 2),
                                     ColumnDef("dec9", ColumnKind::Decimal, 9, 3), ColumnDef("day", ColumnKind::Date),
                                     ColumnDef("b", ColumnKind::Bool),    ColumnDef("s", ColumnKind::String),
                                     ColumnDef("u8", ColumnKind::UInt8)};
  const double nan = std::nan("");
  // Rows: u32 above 2^31 must be the max (unsigned), NaN never a min or max, -0.0 the zero minimum.
  struct Row {
    // Wide enough for every whole number kind, as appendInteger takes 64 bits whatever the column:
    // 4000000000 would not fit a 32-bit signed field.
    int64_t i32, u32, i64;
    double d, f;
    const char *dec, *dec9, *day;
    bool b;
    const char* s;
    int64_t u8;
  };
  // In u32, signed 32-bit comparison would turn 4000000000 into -294967296 and make 7 the maximum.
  // In i64, 9007199254740993 is 2^53 + 1, which a detour through double would round. In d, 0.0
  // comes before -0.0 and the two compare equal, so merely keeping the first minimum seen would
  // report 0.0.
  std::vector<Row> rows = {{-5, 5, INT64_MIN, nan, nan, "-5.25", "-0.001", "2000-01-01", true, "zz", 0},
                           {3, 4000000000, 9007199254740993, 0.0, nan, "100", "999999.999", "1969-12-31", false, "", 255},
                           {0, 2147483648, 0, -0.0, nan, "-99999999999999999999999999999999999.99", "0", "9999-12-31", true, "a", 7},
                           {1, 7, -1, 3.5, nan, "7", "1", "0001-01-01", true, "m", 200}};
  TempDir dir;
  std::string path = dir.file("stats.parquet");
  ASSERT_EQ(writeParquet(path, columns, WriterOptions(), [&](ParquetWriter& w) {
              for (const Row& r : rows) {
                int32_t day = 0;
                parseDate(r.day, std::strlen(r.day), &day);
                bool ok = w.appendInteger(0, r.i32) && w.appendInteger(1, r.u32) && w.appendInteger(2, r.i64) &&
                          w.appendDouble(3, r.d) && w.appendDouble(4, r.f) && w.appendDecimal(5, r.dec, std::strlen(r.dec)) &&
                          w.appendDecimal(6, r.dec9, std::strlen(r.dec9)) && w.appendInteger(7, day) && w.appendBool(8, r.b) &&
                          w.appendBytes(9, r.s, std::strlen(r.s)) && w.appendInteger(10, r.u8) && w.endRow();
                if (!ok) return false;
              }
              // The closing row is null in all eleven columns, which is where the null count of 1
              // in each expected line comes from.
              for (int c = 0; c < 11; ++c)
                if (!w.appendNull(c)) return false;
              return w.endRow();
            }),
            "");
  // Decimals are shown at their column's scale, so "100" becomes 100.00 in dec. The text column
  // shows no minimum or maximum although it has values, only its null count.
  std::vector<std::string> expected = {
      "i32|-5|3|1",
      "u32|5|4000000000|1",
      "i64|-9223372036854775808|9007199254740993|1",
      "d|-0.0|3.5|1",
      "f|NULL|NULL|1",  // only NaN: no min and max
      "dec|-99999999999999999999999999999999999.99|100.00|1",
      "dec9|-0.001|999999.999|1",
      "day|0001-01-01|9999-12-31|1",
      "b|false|true|1",
      "s|NULL|NULL|1",
      "u8|0|255|1",
  };
  // All rows fit one row group under the default options, so there is one line for each column,
  // and column_id puts them in the order of the declarations.
  EXPECT_EQ(duckRows("SELECT path_in_schema, stats_min_value, stats_max_value, stats_null_count FROM parquet_metadata('" +
                     path + "') ORDER BY column_id"),
            expected);
  // The statistics are used: a filter that they exclude reads no row group, and one they admit
  // finds the row (an unsigned max read as signed would exclude it).
  EXPECT_EQ(duckRows("SELECT count(*) FROM '" + path + "' WHERE u32 = 4000000000"), std::vector<std::string>{"1"});
  // Column d also holds a NaN, in the first row; if that had spoiled the minimum or maximum, the
  // filter could skip the group and lose this row.
  EXPECT_EQ(duckRows("SELECT count(*) FROM '" + path + "' WHERE d = 3.5"), std::vector<std::string>{"1"});
}

// Covers the route from GeoJSON text to a geometry column: each shape is turned into WKB and
// appended as bytes, its type is noted, and the collected types go into the "geo" entry that makes
// readers see the bytes as geometries.
TEST(ParquetMetadata, KeyValuesAndGeoParquetColumns) {
  SKIP_WITHOUT_DUCKDB();
  // The shapes are not in alphabetical order, whereas the geometry_types expected below are
  // sorted, so the list cannot simply echo the order in which the types were noted.
  std::vector<std::string> shapes = {
      R"({"type":"Point","coordinates":[1.5,-2]})",
      R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})",
      R"({"type":"LineString","coordinates":[[1,2],[3,4]]})",
      R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6],[7,8]]]})",
      R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,0]],[[1,1],[2,1],[2,2],[1,1]]]})",
      R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]],[[[5,5],[6,5],[6,6],[5,5]]]]})",
  };
  GeoMetadata geo;
  // This column has index 0 within geo although it is column 1 of the file; noteType below takes
  // the geo index, appendBytes the file's.
  geo.addColumn("shape");
  TempDir dir;
  std::string path = dir.file("geo.parquet");
  // Holds quotes and angle brackets, which must come back unchanged from the key-value metadata.
  const std::string fields = "<RecordInfo><Field name=\"shape\" type=\"SpatialObj\"/></RecordInfo>";
  ASSERT_EQ(writeParquet(path, {ColumnDef("id", ColumnKind::Int32), ColumnDef("shape", ColumnKind::Bytes)}, WriterOptions(),
                         [&](ParquetWriter& w) {
                           // Runs one step past the last shape, so the seventh row, with id 6, has
                           // a null shape.
                           for (size_t r = 0; r <= shapes.size(); ++r) {
                             if (!w.appendInteger(0, static_cast<int64_t>(r))) return false;
                             if (r == shapes.size()) {
                               if (!w.appendNull(1)) return false;
                             } else {
                               std::string wkb, type, error;
                               // A conversion that fails leaves the writer without an error of its
                               // own, so writeParquet then reports "failed without an error" and
                               // the text in error is not shown.
                               if (!geoJsonToWkb(shapes[r].data(), shapes[r].size(), wkb, &type, &error)) return false;
                               geo.noteType(0, type);
                               if (!w.appendBytes(1, wkb.data(), wkb.size())) return false;
                             }
                             if (!w.endRow()) return false;
                           }
                           // Asked for only after the loop, because the JSON lists the types noted
                           // up to that moment. Adding entries this late still works, since
                           // writeParquet calls finish after this function returns.
                           w.addKeyValue("geo", geo.json());
                           w.addKeyValue("extraio.recordinfo", fields);
                           return true;
                         }),
            "");
  // DuckDB returns keys and values as blobs, and decode turns them into text. Ordering by key puts
  // "extraio.recordinfo" before "geo".
  EXPECT_EQ(duckRows("SELECT decode(key), decode(value) FROM parquet_kv_metadata('" + path + "') ORDER BY key"),
            (std::vector<std::string>{
                "extraio.recordinfo|" + fields,
                R"(geo|{"version":"1.1.0","primary_column":"shape","columns":{"shape":{"encoding":"WKB","geometry_types":)"
                R"(["LineString","MultiLineString","MultiPoint","MultiPolygon","Point","Polygon"]}}})"}));
  // DuckDB takes the column as a geometry from the "geo" metadata (no crs: longitude and
  // latitude), and reads each WKB back.
  EXPECT_EQ(duckRows("SELECT column_type FROM (DESCRIBE SELECT shape FROM '" + path + "')"),
            std::vector<std::string>{"GEOMETRY('OGC:CRS84')"});
  // Each shape must survive the whole trip, including the hole in the polygon and both parts of
  // the multi shapes; coalesce gives the null shape a visible text.
  EXPECT_EQ(duckRows("SELECT coalesce(ST_AsText(shape), 'NULL') FROM read_parquet('" + path +
                     "', file_row_number = true) ORDER BY file_row_number"),
            (std::vector<std::string>{"POINT (1.5 -2)", "MULTIPOINT (1 2, 3 4)", "LINESTRING (1 2, 3 4)",
                                      "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))",
                                      "POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))",
                                      "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", "NULL"}));
}

// Tells two kinds of failure apart. A value that does not fit its column is refused and the row
// can go on, while a call that misuses the writer, such as one for the wrong kind, ends its work
// and keeps its error to the end.
TEST(ParquetWriterErrors, RefusalsLeaveTheRowOpenFaultsAreFinal) {
  // The bytes written do not matter here, only what the writer answers, so they are discarded.
  int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  ParquetWriter w;
  ASSERT_TRUE(w.begin(fd, {ColumnDef("u8", ColumnKind::UInt8), ColumnDef("dec", ColumnKind::Decimal, 4, 2),
                           ColumnDef("t", ColumnKind::Time)}));
  // Out of range: refused, nothing appended, the caller appends null instead.
  EXPECT_FALSE(w.appendInteger(0, 256));
  EXPECT_EQ(w.error(), "value 256 out of the range of column 'u8'");
  // At scale 2 the text 123.4 stands for 12340, five digits where the precision allows four; the
  // largest value that fits is 99.99.
  EXPECT_FALSE(w.appendDecimal(1, "123.4", 5));
  EXPECT_EQ(w.error(), "'123.4' is too large for the precision of column 'dec'");
  // One above 9999, the largest unscaled value of four digits.
  EXPECT_FALSE(w.appendUnscaled(1, 10000));
  // A day has 86400000 milliseconds, so this is the first value past its end; 86399999 in the next
  // row of checks is the last one allowed.
  EXPECT_FALSE(w.appendInteger(2, 86400000));
  // Shows that the refusals appended nothing: a column that already had its value for the row
  // would reject a second one, as a case below checks.
  EXPECT_TRUE(w.appendNull(0) && w.appendNull(1) && w.appendInteger(2, 86399999) && w.endRow());
  // A wrong kind is final.
  EXPECT_FALSE(w.appendDouble(0, 1.0));
  EXPECT_EQ(w.error(), "appendDouble: column 'u8' is not Float or Double");
  // This null would be valid in a new row, yet it fails because of the earlier fault, and the
  // error stays that of the first faulty call through finish.
  EXPECT_FALSE(w.appendNull(0));
  EXPECT_FALSE(w.finish());
  EXPECT_EQ(w.error(), "appendDouble: column 'u8' is not Float or Double");
  ::close(fd);

  // An empty rows function marks a case whose columns should already be refused by begin. For the
  // others the error may come from a call in rows or, as with the row left open, from finish.
  struct Case {
    std::vector<ColumnDef> columns;
    std::function<bool(ParquetWriter&)> rows;
    std::string error;
  };
  // Rows are counted from 1 in the messages: the unfinished row that follows one endRow is "row
  // 2". The decimal cases sit one step past their limits, precision 39 against 38 and scale 6
  // against a precision of 5.
  std::vector<Case> cases = {
      {{}, nullptr, "a Parquet file needs at least one column"},
      {{ColumnDef("a", ColumnKind::Int32), ColumnDef("a", ColumnKind::Bool)}, nullptr, "column 'a' is declared twice"},
      {{ColumnDef("d", ColumnKind::Decimal, 39, 0)}, nullptr, "column 'd': decimal precision must be 1 to 38"},
      {{ColumnDef("d", ColumnKind::Decimal, 5, 6)}, nullptr, "column 'd': decimal scale must be 0 to the precision"},
      {{ColumnDef("", ColumnKind::Int32)}, nullptr, "a column without a name"},
      {{ColumnDef("a", ColumnKind::Int32), ColumnDef("b", ColumnKind::Int32)},
       [](ParquetWriter& w) { return w.appendNull(0) && w.endRow(); }, "endRow: column 'b' has no value in row 1"},
      {{ColumnDef("a", ColumnKind::Int32)}, [](ParquetWriter& w) { return w.appendNull(0) && w.appendNull(0); },
       "appendNull: column 'a' has its value for this row already"},
      {{ColumnDef("a", ColumnKind::Int32)}, [](ParquetWriter& w) { return w.appendNull(1); }, "appendNull: no column 1"},
      {{ColumnDef("a", ColumnKind::Int32), ColumnDef("b", ColumnKind::Int32)},
       [](ParquetWriter& w) { return w.appendNull(0) && w.appendNull(1) && w.endRow() && w.appendNull(1); },
       "finish: row 2 was begun and not ended"},
      {{ColumnDef("s", ColumnKind::String)}, [](ParquetWriter& w) { return w.appendInteger(0, 1); },
       "appendInteger: column 's' is not a whole number, date or time column"},
      {{ColumnDef("d", ColumnKind::Decimal, 5, 0)}, [](ParquetWriter& w) { return w.appendInteger(0, 1); },
       "appendInteger: column 'd' is not a whole number, date or time column"},
  };
  for (const Case& c : cases) {
    int null = ::open("/dev/null", O_WRONLY);
    // A new writer for each case, since a fault stays with the writer that met it.
    ParquetWriter writer;
    // The chain stops at the first failing step, and the test on c.rows is needed because calling
    // an empty std::function throws.
    bool ok = writer.begin(null, c.columns) && (!c.rows || c.rows(writer)) && writer.finish();
    EXPECT_FALSE(ok) << c.error;
    EXPECT_EQ(writer.error(), c.error);
    ::close(null);
  }
}

// Linux fails each write to /dev/full with "No space left on device", which stands in for a full
// disk. Both overloads of begin, for a descriptor and for a FILE*, must report it in the same
// words.
TEST(ParquetWriterErrors, AWriteErrorIsReturnedFromDescriptorAndStream) {
  for (bool stream : {false, true}) {
    int fd = ::open("/dev/full", O_WRONLY);
    // Other systems may lack the device; the skip returns from the whole test.
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    FILE* file = stream ? fdopen(fd, "wb") : nullptr;
    ParquetWriter w;
    bool ok = (stream ? w.begin(file, {ColumnDef("i", ColumnKind::Int64)}) : w.begin(fd, {ColumnDef("i", ColumnKind::Int64)}));
    // The error may surface in begin, during the rows or only in finish, depending on how much is
    // held back before writing, so the loop stops at the first failure and the check below accepts
    // any of these points.
    for (int r = 0; ok && r < 10; ++r) ok = w.appendInteger(0, r) && w.endRow();
    // finish is reached only if nothing failed before. A FILE* keeps small writes in its buffer,
    // so finish has to bring out the error itself rather than leave it to fclose.
    EXPECT_FALSE(ok && w.finish());
    EXPECT_EQ(w.error(), "could not write: No space left on device") << (stream ? "FILE*" : "descriptor");
    if (stream) {
      // fclose also closes the descriptor that fdopen took over, so exactly one of the two calls
      // may run.
      std::fclose(file);
    } else {
      ::close(fd);
    }
  }
}

}  // namespace
