// SpatialObj fields read as GeoJSON geometries (the geoJSON setting): the real files against the
// geometries they must give, values built here for every shape, ring order and number form, the
// values that are no geometry (missing, one warning per column), and how geoJSON and doBlob share
// Blob and SpatialObj fields. The sorting of rings into polygons is also held, on the writer called
// directly, to a plain classifier written here: random values, and a large nested one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/CellReader.h"
#include "host/RowBuffer.h"

#include "tests/support/SpatialValues.h"
#include "tests/support/YxdbWriter.h"
#include "tests/yxdb/ReaderRun.h"
#include "yxdb/SpatialGeoJson.h"
#include "yxdb/SpatialPointInRing.h"

namespace {

// ---- Building SpatialObj values ---------------------------------------------------------------

typedef SpatialPoint Pt;
typedef SpatialPath Path;

QByteArray point(double x, double y) { return spatialPoint(x, y); }
QByteArray points(const Path& pts) { return spatialPoints(pts); }
// The first argument is the type word: 3 stores lines and 5 stores polygons. Nothing here closes
// or turns a ring, so a case can store open rings and rings in either direction.
QByteArray lines(const std::vector<Path>& parts) { return spatialShape(3, parts); }
QByteArray polygon(const std::vector<Path>& rings) { return spatialShape(5, rings); }
// The part and point counts are given apart from the starts and the points, so a test can write a
// header that contradicts the data behind it, such as a count of 3 with two points, or a count of
// -1.
QByteArray rawShape(int type, qint32 parts, qint32 count, const std::vector<qint32>& starts, const Path& pts) {
  return spatialRawShape(type, parts, count, starts, pts);
}

// Squares with corners (x0, y0) and (x1, y1): clockwise (x east, y north) and counterclockwise,
// closed.
Path clockwise(double x0, double y0, double x1, double y1) {
  // North along the west side first. For (0, 0) and (10, 10) the sum of x1*y2 - x2*y1 over the
  // edges is 0 - 100 - 100 + 0 = -200, and a negative sum means clockwise. The corners must be
  // given with x0 < x1 and y0 < y1: swapping just one pair turns the ring the other way.
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
// Starts at the same corner as the clockwise square, so (x0, y0) is the first vertex of each hole
// built here, the vertex that decides which outer ring the hole belongs to.
Path counterclockwise(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// A ring as the right-hand rule turns one stored the other way: closed, then from the same first
// vertex round the other way.
Path turned(Path ring) {
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  std::reverse(ring.begin(), ring.end());
  return ring;
}

// A ring closed as the writer closes it.
Path closed(Path ring) {
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  return ring;
}

// The JSON text of a ring, its numbers in 17 digits: the reader's text where they are whole
// numbers, the same values otherwise.
QString ringText(const Path& ring) {
  // Seventeen digits turn 0.1 into 0.10000000000000001, where the reader writes 0.1. Tests that
  // compare texts character by character must therefore pass rings of whole numbers; a test with
  // other values has to compare the parsed documents.
  QStringList positions;
  for (const Pt& p : ring)
    positions << QStringLiteral("[%1,%2]").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17);
  return "[" + positions.join(",") + "]";
}

// ---- Running the reader -----------------------------------------------------------------------

class SpatialTest : public ::testing::Test {
 protected:
  // Writes a file of one SpatialObj column per entry of `columns` (named S0, S1, ...) and one
  // record per value row, and reads it with the attributes.
  ReaderOutput read(const std::vector<std::vector<YxdbValue>>& rows, int columns = 1,
                    const QString& attributes = "geoJSON='1'") {
    // Each row needs one value for each column. The whole table goes into a single file, so row r
    // of the output belongs to rows[r] as long as the run does not stop early.
    YxdbWriter w;
    std::vector<YxdbField> fields;
    for (int c = 0; c < columns; ++c) fields.push_back({QStringLiteral("S%1").arg(c), "SpatialObj"});
    w.setFields(fields);
    for (const auto& row : rows) w.addRecord(row);
    // The counter gives each call a file of its own, so a second read in the same test does not
    // overwrite the first file.
    const QString path = dir.filePath(QStringLiteral("spatial%1.yxdb").arg(files++));
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a ReaderOutput.
    EXPECT_TRUE(w.writeFile(path));
    return readFile(path, attributes);
  }

  // Deleted with its files when the fixture is destroyed. GoogleTest makes a new fixture for each
  // test, so no test sees the files of another.
  QTemporaryDir dir;
  int files = 0;
};

// A cell of any kind but Text gives "(missing)". No JSON text starts with a parenthesis, so a
// missing cell never equals an expected geometry and shows up readably in the failure message.
std::string text(const ReadCell& cell) {
  return cell.kind == CellKind::Text ? cell.text.toStdString() : "(missing)";
}

// ---- The real files ---------------------------------------------------------------------------

const QString spatialDir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb/spatial");

TEST(SpatialFixtures, EachFileGivesItsGeometry) {
  if (!QDir(spatialDir).exists())
    GTEST_SKIP() << "no spatial fixtures at " << spatialDir.toStdString()
                 << " (the shared directory is absent)";
  QFile expected(spatialDir + "/expected-rfc7946.jsonl");
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  int files = 0;
  for (const QByteArray& line : expected.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QJsonObject want = QJsonDocument::fromJson(line).object();
    const QString name = want["file"].toString();
    SCOPED_TRACE(name.toStdString());
    ++files;
    // doBlob changes nothing for a SpatialObj field when geoJSON is on.
    for (const char* attributes : {"geoJSON='1'", "geoJSON='1' doBlob='1'"}) {
      ReaderOutput out = readFile(spatialDir + "/" + name, attributes);
      EXPECT_FALSE(out.report.failed);
      EXPECT_TRUE(out.log.isEmpty()) << out.log.join("\n").toStdString();
      ASSERT_EQ(out.rows.size(), 1u);
      ASSERT_EQ(out.names, (QVector<QString>{"RecordID", "Spatial"}));
      const ReadCell& cell = out.rows[0][1];
      if (want["Spatial"].isNull()) {
        EXPECT_EQ(cell.kind, CellKind::Missing);
        continue;
      }
      ASSERT_EQ(cell.kind, CellKind::Text);
      QJsonParseError error;
      const QJsonDocument got = QJsonDocument::fromJson(cell.text.toUtf8(), &error);
      ASSERT_EQ(error.error, QJsonParseError::NoError) << text(cell);
      EXPECT_EQ(got.object(), want["Spatial"].toObject()) << text(cell);
      // Compact: no blank anywhere.
      EXPECT_FALSE(cell.text.contains(' '));
    }
  }
  EXPECT_EQ(files, 8);
}

// ---- Built values -----------------------------------------------------------------------------

TEST_F(SpatialTest, ShapesRingOrderAndNumbers) {
  const Path outer = clockwise(0, 0, 10, 10);
  const Path hole = counterclockwise(2, 2, 8, 8);
  const Path island = clockwise(4, 4, 6, 6);
  const Path far = clockwise(20, 0, 30, 10);
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    QByteArray value;
    QString json;
  } cases[] = {
      {"point", point(1.5, -2), R"({"type":"Point","coordinates":[1.5,-2]})"},
      {"points of one point", points({{3, 4}}), R"({"type":"Point","coordinates":[3,4]})"},
      {"points", points({{1, 2}, {3, 4}, {1, 2}}),
       R"({"type":"MultiPoint","coordinates":[[1,2],[3,4],[1,2]]})"},
      {"no points", points({}), R"({"type":"MultiPoint","coordinates":[]})"},
      {"one line", lines({{{0, 0}, {1, 1}, {2, 0}}}),
       R"({"type":"LineString","coordinates":[[0,0],[1,1],[2,0]]})"},
      {"two lines", lines({{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}, {7, 5}}}),
       R"({"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[5,5],[6,6],[7,5]]]})"},
      {"no lines", lines({}), R"({"type":"MultiLineString","coordinates":[]})"},
      {"a line is never closed", lines({{{0, 0}, {1, 0}, {1, 1}}}),
       R"({"type":"LineString","coordinates":[[0,0],[1,0],[1,1]]})"},
      {"one ring", polygon({outer}), R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "]}"},
      {"open ring is closed", polygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}),
       R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]})"},
      {"outer ring and hole", polygon({outer, hole}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "," + ringText(turned(hole)) + "]}"},
      {"hole stored before its outer ring", polygon({hole, outer}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "," + ringText(turned(hole)) + "]}"},
      {"island inside the hole is a polygon of its own", polygon({outer, hole, island}),
       R"({"type":"MultiPolygon","coordinates":[[)" + ringText(turned(outer)) + "," + ringText(turned(hole)) + "],[" +
           ringText(turned(island)) + "]]}"},
      {"polygons in the order of their outer rings", polygon({far, hole, outer}),
       R"({"type":"MultiPolygon","coordinates":[[)" + ringText(turned(far)) + "],[" + ringText(turned(outer)) + "," +
           ringText(turned(hole)) + "]]}"},
      {"hole goes to the smallest outer ring that holds it",
       polygon({clockwise(-5, -5, 15, 15), outer, counterclockwise(1, 1, 2, 2)}),
       R"({"type":"MultiPolygon","coordinates":[[)" + ringText(turned(clockwise(-5, -5, 15, 15))) + "],[" +
           ringText(turned(outer)) + "," + ringText(turned(counterclockwise(1, 1, 2, 2))) + "]]}"},
      {"holes keep their stored order", polygon({counterclockwise(6, 6, 7, 7), outer, hole}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "," +
           ringText(turned(counterclockwise(6, 6, 7, 7))) + "," + ringText(turned(hole)) + "]}"},
      {"first vertex on the outer ring's boundary", polygon({outer, counterclockwise(0, 5, 3, 7)}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "," +
           ringText(turned(counterclockwise(0, 5, 3, 7))) + "]}"},
      {"first vertex on the outer ring's first vertex", polygon({outer, counterclockwise(0, 0, 3, 3)}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + "," + ringText(turned(counterclockwise(0, 0, 3, 3))) + "]}"},
      {"first vertex on another vertex of the outer ring", polygon({outer, {{10, 10}, {9, 10}, {9, 9}}}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + ",[[10,10],[9,9],[9,10],[10,10]]]}"},
      {"first vertex in a concave ring's box but not in the ring: a polygon of its own",
       polygon({{{0, 0}, {0, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 0}, {0, 0}}, counterclockwise(5, 5, 6, 6)}),
       R"({"type":"MultiPolygon","coordinates":[[[[0,0],[10,0],[10,2],[2,2],[2,10],[0,10],[0,0]]],[)" +
           ringText(counterclockwise(5, 5, 6, 6)) + "]]}"},
      {"first vertex outside: a polygon of its own, kept counterclockwise",
       polygon({outer, counterclockwise(12, 2, 14, 4)}),
       R"({"type":"MultiPolygon","coordinates":[[)" + ringText(turned(outer)) + "],[" +
           ringText(counterclockwise(12, 2, 14, 4)) + "]]}"},
      {"counterclockwise ring alone: kept as it is", polygon({hole}),
       R"({"type":"Polygon","coordinates":[)" + ringText(hole) + "]}"},
      {"a zero-area ring counts as counterclockwise", polygon({outer, {{1, 1}, {2, 2}, {1, 1}}}),
       R"({"type":"Polygon","coordinates":[)" + ringText(turned(outer)) + ",[[1,1],[2,2],[1,1]]]}"},
      {"a counterclockwise ring holds no hole", polygon({counterclockwise(0, 0, 10, 10), hole}),
       R"({"type":"MultiPolygon","coordinates":[[)" + ringText(counterclockwise(0, 0, 10, 10)) + "],[" +
           ringText(hole) + "]]}"},
      {"far from the origin", polygon({clockwise(1e9, 1e9, 1e9 + 1e-3, 1e9 + 1e-3)}),
       R"({"type":"Polygon","coordinates":[[[1000000000,1000000000],[1000000000.001,1000000000],)"
       R"([1000000000.001,1000000000.001],[1000000000,1000000000.001],[1000000000,1000000000]]]})"},
      {"no rings", polygon({}), R"({"type":"MultiPolygon","coordinates":[]})"},
      // Products of coordinates beyond 1e154 overflow, below 1e-162 underflow: the areas must not.
      {"huge rings: the hole goes to the smaller",
       polygon({clockwise(-2e300, -2e300, 2e300, 2e300), clockwise(-1e300, -1e300, 1e300, 1e300),
                counterclockwise(-1e299, -1e299, 1e299, 1e299)}),
       R"({"type":"MultiPolygon","coordinates":[[[[-2e+300,-2e+300],[2e+300,-2e+300],[2e+300,2e+300],)"
       R"([-2e+300,2e+300],[-2e+300,-2e+300]]],[[[-1e+300,-1e+300],[1e+300,-1e+300],[1e+300,1e+300],)"
       R"([-1e+300,1e+300],[-1e+300,-1e+300]],[[-1e+299,-1e+299],[-1e+299,1e+299],[1e+299,1e+299],)"
       R"([1e+299,-1e+299],[-1e+299,-1e+299]]]]})"},
      {"a huge concave ring and its hole",
       polygon({{{0, 0}, {0, 1e201}, {2e200, 1e201}, {2e200, 2e200}, {1e201, 2e200}, {1e201, 0}, {0, 0}},
                counterclockwise(5e199, 5e199, 1.5e200, 1.5e200)}),
       R"({"type":"Polygon","coordinates":[[[0,0],[1e+201,0],[1e+201,2e+200],[2e+200,2e+200],)"
       R"([2e+200,1e+201],[0,1e+201],[0,0]],[[5e+199,5e+199],[5e+199,1.5e+200],[1.5e+200,1.5e+200],)"
       R"([1.5e+200,5e+199],[5e+199,5e+199]]]})"},
      {"a hole in a huge ring and in a small one goes to the small one",
       polygon({clockwise(-1e200, -1e200, 1e200, 1e200), outer, hole}),
       R"({"type":"MultiPolygon","coordinates":[[[[-1e+200,-1e+200],[1e+200,-1e+200],[1e+200,1e+200],)"
       R"([-1e+200,1e+200],[-1e+200,-1e+200]]],[)" + ringText(turned(outer)) + "," + ringText(turned(hole)) + "]]}"},
      {"tiny rings",
       polygon({clockwise(0, 0, 4e-170, 4e-170), counterclockwise(1e-170, 1e-170, 2e-170, 2e-170)}),
       R"({"type":"Polygon","coordinates":[[[0,0],[4e-170,0],[4e-170,4e-170],[0,4e-170],[0,0]],)"
       R"([[1e-170,1e-170],[1e-170,2e-170],[2e-170,2e-170],[2e-170,1e-170],[1e-170,1e-170]]]})"},
      {"shortest digits", points({{0.1, -0.0}, {1e21, 1000000}, {tiny, -1.7976931348623157e308},
                                  {-96.679688, 0.1 + 0.2}}),
       R"({"type":"MultiPoint","coordinates":[[0.1,-0],[1e+21,1000000],)"
       R"([5e-324,-1.7976931348623157e+308],[-96.679688,0.30000000000000004]]})"},
  };
  std::vector<std::vector<YxdbValue>> rows;
  for (const Case& c : cases) rows.push_back({YxdbValue::bytes(c.value)});
  const ReaderOutput out = read(rows);
  EXPECT_FALSE(out.report.failed);
  EXPECT_TRUE(out.log.isEmpty()) << out.log.join("\n").toStdString();
  ASSERT_EQ(out.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(text(out.rows[i][0]), cases[i].json.toStdString());
    EXPECT_FALSE(QJsonDocument::fromJson(out.rows[i][0].text.toUtf8()).isNull());
  }
}

// Every value that is no geometry is missing; the run goes on and logs the first one of each
// column, naming it and its record.
TEST_F(SpatialTest, ValuesThatAreNoGeometryAreMissingWithOneWarningPerColumn) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Two good points, so that in the cases that use them the counts or the part starts are the sole
  // reason for the value to be refused.
  const Path two = {{0, 0}, {1, 1}};
  // A point takes 20 bytes: a type word of 4 and two doubles of 8. Eight more give 28 bytes that
  // still start with a complete point, so the length must match exactly and not just be
  // sufficient.
  QByteArray longPoint = point(1, 2);
  longPoint.append(8, '\0');
  QByteArray shortPoints = points({{1, 2}, {3, 4}});
  // Dropping one byte leaves the stored count at 2 while the second point is incomplete.
  shortPoints.chop(1);
  const struct {
    const char* name;
    YxdbValue value;
  } cases[] = {
      {"unknown type word", YxdbValue::bytes(QByteArray(point(1, 2)).replace(0, 1, "\x02"))},
      {"type word 0", YxdbValue::bytes(QByteArray(20, '\0'))},
      {"point of 28 bytes", YxdbValue::bytes(longPoint)},
      {"point cut short", YxdbValue::bytes(point(1, 2).left(12))},
      {"points one byte short", YxdbValue::bytes(shortPoints)},
      {"points with a negative count", YxdbValue::bytes(rawShape(8, 0, 0, {}, {}).left(36) + QByteArray("\xFF\xFF\xFF\xFF", 4))},
      {"negative parts", YxdbValue::bytes(rawShape(3, -1, 2, {}, two))},
      {"negative points", YxdbValue::bytes(rawShape(3, 1, -1, {0, 0, 0, 0, 0}, {}))},
      {"parts without points", YxdbValue::bytes(rawShape(5, 1, 0, {0}, {}))},
      {"points without parts", YxdbValue::bytes(rawShape(3, 0, 2, {}, two))},
      {"first part not at 0", YxdbValue::bytes(rawShape(3, 1, 2, {1}, two))},
      {"parts that do not rise", YxdbValue::bytes(rawShape(3, 2, 2, {0, 0}, two))},
      {"part start beyond the points", YxdbValue::bytes(rawShape(3, 2, 2, {0, 2}, two))},
      {"counts that do not match the length", YxdbValue::bytes(rawShape(3, 1, 3, {0}, two))},
      {"NaN in a point", YxdbValue::bytes(point(nan, 1))},
      {"infinity in points", YxdbValue::bytes(points({{1, 2}, {3, -inf}}))},
      {"infinity in a line", YxdbValue::bytes(lines({{{0, 0}, {inf, 1}}}))},
      {"NaN in a polygon's later ring", YxdbValue::bytes(polygon({clockwise(0, 0, 1, 1), {{0, 0}, {nan, 1}, {1, 0}}}))},
      {"empty value", YxdbValue::bytes(QByteArray())},
      {"three bytes in the slot", YxdbValue::bytes(QByteArray("\x01\x00\x00", 3), YxdbVarForm::InSlot)},
      {"two bytes elsewhere", YxdbValue::bytes(QByteArray("\x01\x00", 2), YxdbVarForm::Header1)},
  };
  std::vector<std::vector<YxdbValue>> rows;
  // Column 0: a missing value and a point first; every bad value after. Column 1: good values until
  // the record of the third bad one.
  rows.push_back({YxdbValue::missing(), YxdbValue::missing()});
  rows.push_back({YxdbValue::bytes(point(1, 2)), YxdbValue::bytes(point(1, 2))});
  // Case i lands in row i + 2, after the two rows above. Column 1 holds a good point for the first
  // two cases, so its first bad value is case 2 in row 4, two records after that of column 0. A
  // single warning for the whole run, or one shared by the columns, would fail the log check.
  for (size_t i = 0; i < std::size(cases); ++i)
    rows.push_back({cases[i].value, i < 2 ? YxdbValue::bytes(point(3, 4)) : cases[i].value});
  // A good value after all the bad ones shows that the warning silences later warnings but does
  // not stop the column from being read.
  rows.push_back({YxdbValue::bytes(point(5, 6)), YxdbValue::bytes(point(5, 6))});
  const ReaderOutput out = read(rows, 2);
  EXPECT_FALSE(out.report.failed);
  ASSERT_EQ(out.rows.size(), rows.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(out.rows[i + 2][0].kind, CellKind::Missing) << text(out.rows[i + 2][0]);
  }
  // This value was stored as missing and is not an invalid one: it draws no warning, and the first
  // warning of column S0 names record 2, not record 0.
  EXPECT_EQ(out.rows[0][0].kind, CellKind::Missing);
  EXPECT_EQ(text(out.rows[1][0]), R"({"type":"Point","coordinates":[1,2]})");
  EXPECT_EQ(text(out.rows[2][1]), R"({"type":"Point","coordinates":[3,4]})");
  EXPECT_EQ(text(out.rows.back()[0]), R"({"type":"Point","coordinates":[5,6]})");
  // Records count from 0: column S0's first bad value is in record 2, S1's in record 4.
  EXPECT_EQ(out.log, QStringList({
                         "Warning: invalid SpatialObj value at line 2 in column 'S0': it and any later "
                         "invalid value of the column are missing",
                         "Warning: invalid SpatialObj value at line 4 in column 'S1': it and any later "
                         "invalid value of the column are missing",
                     }));
}

// doBlob governs Blob fields alone when geoJSON is on.
TEST_F(SpatialTest, BlobAndSpatialObjUnderEachCombinationOfDoBlobAndGeoJson) {
  // One record with a field of each type is read under the four combinations of the two settings.
  // The Blob cell must follow doBlob alone, while the SpatialObj cell follows doBlob until geoJSON
  // is on and then becomes a geometry.
  YxdbWriter w;
  w.setFields({{"B", "Blob"}, {"S", "SpatialObj"}});
  const QByteArray spatial = point(7, 8);
  w.addRecord({YxdbValue::bytes(QByteArray("\x12\xAB", 2)), YxdbValue::bytes(spatial)});
  const QString path = dir.filePath("both.yxdb");
  ASSERT_TRUE(w.writeFile(path));
  QString spatialHex = "0x";
  // The loop variable is unsigned because a plain char may be signed: a byte of 0x80 or more would
  // then be widened to a negative int and print eight digits instead of two. The 20 bytes of the
  // point give 40 digits after the 0x.
  for (unsigned char b : spatial) spatialHex += QString::asprintf("%02X", b);
  const ReadCell geometry = textValue(R"({"type":"Point","coordinates":[7,8]})");
  const struct {
    const char* attributes;
    ReadCell blob;
    ReadCell spatial;
  } cases[] = {
      {"", missingValue(), missingValue()},
      {"doBlob='1'", textValue("0x12AB"), textValue(spatialHex)},
      {"geoJSON='1'", missingValue(), geometry},
      {"doBlob='1' geoJSON='1'", textValue("0x12AB"), geometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const ReaderOutput out = readFile(path, c.attributes);
    EXPECT_FALSE(out.report.failed);
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0][0], c.blob);
    EXPECT_EQ(out.rows[0][1], c.spatial);
    // Holds for the settings that leave a cell missing too: a field that is not asked for is
    // missing without a warning, unlike an invalid value.
    EXPECT_TRUE(out.log.isEmpty());
  }
}

// Each request that the geometries make of the row arena (a polygon's ring table, its tree of
// outer rings and a long ring's edge bands, every text) is refused in turn: the run fails at its
// record with the out-of-memory message, after the records before it; once past the last request
// the run is the clean one.
TEST_F(SpatialTest, EveryRefusedRequestFailsTheRunAtItsRecord) {
  const Path outer = clockwise(0, 0, 10, 10), hole = counterclockwise(2, 2, 8, 8);
  Path circle;
  for (int i = 0; i < 100; ++i) circle.push_back({100 * std::cos(-i * 0.0628), 100 * std::sin(-i * 0.0628)});
  std::vector<Path> manyHoles = {circle, outer};
  for (int h = 0; h < 100; ++h) manyHoles.push_back({{double(h % 10 * 9 - 45), double(h / 10 * 9 - 45)}});
  YxdbWriter w;
  w.setFields({{"S", "SpatialObj"}});
  w.addRecord({YxdbValue::bytes(point(1, 2))});
  w.addRecord({YxdbValue::bytes(polygon({outer, hole}))});
  w.addRecord({YxdbValue::bytes(lines({{{0, 0}, {1, 1}}}))});
  w.addRecord({YxdbValue::bytes(polygon(manyHoles))});
  const QString path = dir.filePath("memory.yxdb");
  ASSERT_TRUE(w.writeFile(path));
  EXPECT_EQ(readFile(path, "geoJSON='1'").rows.size(), 4u);
  // point; ring table and polygon; lines; ring table, the tree's five arrays, the bands' eight
  // and the polygons
  EXPECT_EQ(expectEachRefusedRequestFailsAtItsRecord(path, "geoJSON='1'"), 19);
}

// Large geometries take their block from the arena like any text: the rows after a large one
// are still right.
TEST_F(SpatialTest, LargePolygonsOneAfterAnother) {
  std::vector<std::vector<YxdbValue>> rows;
  std::vector<QString> expected;
  for (int r = 0; r < 3; ++r) {
    Path ring;
    const int n = r == 1 ? 20000 : 3;
    for (int i = 0; i < n; ++i) {
      const double a = -2 * M_PI * i / n;  // clockwise
      ring.push_back({std::cos(a) * 1000.123456789, std::sin(a) * 1000.987654321});
    }
    ring.push_back(ring.front());
    rows.push_back({YxdbValue::bytes(polygon({ring}))});
    expected.push_back(R"({"type":"Polygon","coordinates":[)" + ringText(turned(ring)) + "]}");
  }
  const ReaderOutput out = read(rows);
  ASSERT_EQ(out.rows.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    const QJsonDocument got = QJsonDocument::fromJson(out.rows[r][0].text.toUtf8());
    EXPECT_EQ(got, QJsonDocument::fromJson(expected[r].toUtf8())) << r;
  }
}

// ---- Rings sorted into polygons, against a plain classifier -----------------------------------

// The writer called directly on a value: its text, or why there is none.
std::string writerText(const QByteArray& value) {
  RowBuffer buffer(256);
  unsigned char* cell = nullptr;
  const SpatialText result = spatialGeoJson(reinterpret_cast<const unsigned char*>(value.constData()),
                                            static_cast<uint32_t>(value.size()), &buffer, &cell);
  if (result != SpatialText::Written) return "(not written: " + std::to_string(int(result)) + ")";
  return cellText(readCell(cell, MetaInfo())).toStdString();
}

// Twice a ring's signed area (x east, y north: negative when clockwise).
double twiceArea(const Path& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Pt& a = ring[i];
    const Pt& b = ring[(i + 1) % ring.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// Whether the ring (closed by its last edge back to the first vertex) holds q, its boundary
// included: q on an edge, else an odd count of edges that cross q's horizontal to its right (an
// edge holds its lower end, not its upper one).
bool plainHolds(const Path& ring, Pt q) {
  bool inside = false;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Pt& a = ring[i];
    const Pt& b = ring[(i + 1) % ring.size()];
    const bool onLine = (b.x - a.x) * (q.y - a.y) == (b.y - a.y) * (q.x - a.x);
    if (onLine && q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) && q.y >= std::min(a.y, b.y) &&
        q.y <= std::max(a.y, b.y))
      return true;
    if ((a.y > q.y) != (b.y > q.y) && a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y) > q.x) inside = !inside;
  }
  return inside;
}

// The geometry text that the rings must give: each counterclockwise ring (zero area included) is a
// hole of the smallest clockwise ring (the first stored of equal ones) whose box and ring hold its
// first vertex, else a polygon of its own; outer rings turned counterclockwise, holes clockwise.
std::string plainPolygons(const std::vector<Path>& rings) {
  const size_t n = rings.size();
  std::vector<double> area(n);
  for (size_t k = 0; k < n; ++k) area[k] = twiceArea(rings[k]);
  std::vector<int> owner(n, -1);
  for (size_t k = 0; k < n; ++k) {
    if (area[k] < 0) continue;
    const Pt q = rings[k].front();
    for (size_t o = 0; o < n; ++o) {
      if (area[o] >= 0 || !plainHolds(rings[o], q)) continue;
      if (owner[k] < 0 || area[o] > area[size_t(owner[k])]) owner[k] = int(o);
    }
  }
  QStringList polygons;
  for (size_t k = 0; k < n; ++k) {
    if (owner[k] >= 0) continue;
    QStringList parts{ringText(area[k] < 0 ? turned(rings[k]) : closed(rings[k]))};
    for (size_t h = 0; h < n; ++h)
      if (owner[h] == int(k)) parts << ringText(turned(rings[h]));
    polygons << "[" + parts.join(",") + "]";
  }
  if (polygons.size() == 1) return (R"({"type":"Polygon","coordinates":)" + polygons[0] + "}").toStdString();
  return (R"({"type":"MultiPolygon","coordinates":[)" + polygons.join(",") + "]}").toStdString();
}

// A ring of whole coordinates around (cx, cy): vertices at random angles and radii, clockwise or
// not, closed or open; rounding may make it cross itself or lose its area, as real data may.
Path randomRing(std::mt19937& random, double cx, double cy, double radius, int vertices, bool clockwise) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> angles;
  for (int i = 0; i < vertices; ++i) angles.push_back(2 * M_PI * unit(random));
  std::sort(angles.begin(), angles.end());
  if (clockwise) std::reverse(angles.begin(), angles.end());
  Path ring;
  for (double a : angles) {
    const double r = radius * (0.5 + 0.5 * unit(random));
    // + 0 makes a rounded -0 plain 0, which ringText writes as the writer does.
    ring.push_back({std::round(cx + r * std::cos(a)) + 0.0, std::round(cy + r * std::sin(a)) + 0.0});
  }
  if (unit(random) < 0.5) ring.push_back(ring.front());
  return ring;
}

// A star of whole coordinates: vertices at even angles, their radius alternating between radius
// and a quarter of it, so that most edges run through much of the ring's height.
Path starRing(std::mt19937& random, double cx, double cy, double radius, int vertices, bool clockwise) {
  Path ring;
  const double turn = (clockwise ? -2 : 2) * M_PI / vertices, start = 0.001 * double(random() % 1000);
  for (int i = 0; i < vertices; ++i) {
    const double r = i % 2 ? radius : radius / 4;
    ring.push_back({std::round(cx + r * std::cos(start + i * turn)) + 0.0, std::round(cy + r * std::sin(start + i * turn)) + 0.0});
  }
  return ring;
}

// Values of nested and overlapping rings around a few centres (some stored twice, some stars of
// hundreds of spikes), with holes of one point (some on other rings' vertices), small rings, and
// large counterclockwise rings; the larger ones take the writer's tree and edge bands, the smaller
// its direct scan.
TEST(SpatialRings, RandomValuesAsThePlainClassifierSortsThem) {
  std::mt19937 random(20);
  int trees = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    std::vector<Pt> centres;
    for (int c = 0; c < 3; ++c) centres.push_back({double(coordinate(random)), double(coordinate(random))});
    auto centre = [&]() { return centres[size_t(random() % centres.size())]; };
    const int outers = 1 + int(random() % 40), holes = int(random() % 300);
    const int most = round % 3 == 0 ? 150 : 12;
    std::vector<Path> rings;
    int64_t points = 0;
    for (int o = 0; o < outers; ++o) {
      const Pt c = centre();
      // Now and then the same ring twice: of equal areas, the first stored takes the holes.
      if (o > 0 && random() % 6 == 0) rings.push_back(rings[random() % rings.size()]);
      else if (round % 4 == 1 && o < 3) rings.push_back(starRing(random, c.x, c.y, 200 + random() % 300, 200 + 2 * int(random() % 300), o != 2));
      else rings.push_back(randomRing(random, c.x, c.y, 20 + random() % 400, 3 + int(random() % most), o % 8 != 7));
    }
    for (int h = 0; h < holes; ++h) {
      const int kind = int(random() % 10);
      if (kind < 5) {
        rings.push_back({{double(coordinate(random)), double(coordinate(random))}});
      } else if (kind < 7) {
        const Path& other = rings[random() % rings.size()];
        rings.push_back({other[random() % other.size()]});
      } else {
        const Pt c = centre();
        rings.push_back(randomRing(random, c.x + int(random() % 200) - 100, c.y + int(random() % 200) - 100,
                                   5 + random() % 30, 3 + int(random() % 6), false));
      }
    }
    std::shuffle(rings.begin(), rings.end(), random);
    for (const Path& r : rings) points += int64_t(r.size());
    trees += holes * points > 4096;
    EXPECT_EQ(writerText(polygon(rings)), plainPolygons(rings));
  }
  EXPECT_GT(trees, 50);
}

// One clockwise ring of 50,000 vertices inside 5,000 nested triangles, stored among them, and
// 60,000 holes of one point: those inside the ring are its holes, the others (inside every
// triangle) the smallest triangle's.
TEST(SpatialRings, ManyHolesInALargeRingInsideNestedTriangles) {
  const int vertices = 50000, triangles = 5000, holes = 60000;
  std::mt19937 random(21);
  std::uniform_real_distribution<double> unit(0, 1);
  Path circle;
  for (int i = 0; i < vertices; ++i) {
    const double a = -2 * M_PI * i / vertices;
    circle.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
  }
  std::vector<Path> rings;
  std::vector<int> order;  // the triangles' sizes, in stored order
  for (int t = 0; t < triangles; ++t) order.push_back(t);
  std::shuffle(order.begin(), order.end(), random);
  for (int t : order) {
    const double r = 2 * (1200 + t);  // an inscribed circle of radius 1200 + t
    rings.push_back({{0, r}, {r * 0.8660254037844386, -r / 2}, {-r * 0.8660254037844386, -r / 2}, {0, r}});
  }
  const size_t circleAt = rings.size() / 2;
  rings.insert(rings.begin() + long(circleAt), circle);
  std::vector<Path> inRing, inTriangle;
  for (int h = 0; h < holes; ++h) {
    const double a = 2 * M_PI * unit(random);
    const bool inside = h % 3 != 0;
    const double r = inside ? 990 * std::sqrt(unit(random)) : 1010 + 180 * unit(random);
    const Path hole = {{r * std::cos(a), r * std::sin(a)}};
    rings.push_back(hole);
    (inside ? inRing : inTriangle).push_back(hole);
  }
  QStringList polygons;
  for (size_t k = 0; k < size_t(triangles) + 1; ++k) {
    QStringList parts{ringText(turned(rings[k]))};
    const bool smallest = k != circleAt && order[k < circleAt ? k : k - 1] == 0;
    if (k == circleAt || smallest)
      for (const Path& h : k == circleAt ? inRing : inTriangle) parts << ringText(h);
    polygons << "[" + parts.join(",") + "]";
  }
  const QString want = R"({"type":"MultiPolygon","coordinates":[)" + polygons.join(",") + "]}";
  const std::string got = writerText(polygon(rings));
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(got)), QJsonDocument::fromJson(want.toUtf8()))
      << got.substr(0, 200);
}

// The bands of a ring answer as its edge-by-edge test, for points anywhere in its box, on its
// vertices, on and within an ulp or a hair of its edges: circles, stars of long spikes (whose edges
// run through many bands, found by bisection) and combs, of coordinates near 0 and far from it.
TEST(SpatialRings, EdgeBandsAnswerAsTheEdgeByEdgeTest) {
  std::mt19937 random(22);
  std::uniform_real_distribution<double> unit(0, 1);
  const struct {
    const char* name;
    int vertices;
    double inner;  // the radius of every other vertex (1 for a circle); 0 for a comb
    double offset;
  } shapes[] = {
      {"circle", 3000, 1, 0},  {"star", 3000, 0.2, 0},        {"star far off", 2000, 0.3, 1e7},
      {"comb", 2000, 0, 0},    {"star of few spikes", 400, 0.05, -3.25},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Path ring;
    for (int i = 0; i < shape.vertices; ++i) {
      if (shape.inner == 0) {  // teeth of the full height, clockwise
        ring.push_back({shape.offset + (i / 2) * 1.5, (i % 4 == 0 || i % 4 == 3) ? 0.0 : 1000.0});
        continue;
      }
      const double a = -2 * M_PI * i / shape.vertices, r = 1000 * (i % 2 ? 1 : shape.inner);
      ring.push_back({shape.offset + r * std::cos(a), shape.offset + r * std::sin(a)});
    }
    QByteArray bytes;
    for (const Pt& p : ring) bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
    const RingPoints points{reinterpret_cast<const unsigned char*>(bytes.constData()), 0, int64_t(ring.size()), 1};
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const Pt& p : ring) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    RowBuffer buffer(256);
    EdgeBands bands;
    ASSERT_TRUE(buildEdgeBands(points, minY, maxY, &buffer, &bands));
    std::vector<Pt> tests;
    for (int t = 0; t < 3000; ++t) tests.push_back({minX + (maxX - minX) * unit(random), minY + (maxY - minY) * unit(random)});
    for (size_t i = 0; i < ring.size(); i += 3) {
      const Pt& a = ring[i];
      const Pt& b = ring[(i + 1) % ring.size()];
      const double t = unit(random);
      const Pt on = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      tests.push_back(a);
      tests.push_back(on);
      tests.push_back({std::nextafter(on.x, HUGE_VAL), on.y});
      tests.push_back({std::nextafter(on.x, -HUGE_VAL), on.y});
      tests.push_back({on.x + 1e-9 * (unit(random) - 0.5), on.y});
    }
    int differ = 0, inside = 0;
    for (const Pt& q : tests) {
      if (q.x < minX || q.x > maxX || q.y < minY || q.y > maxY) continue;
      const bool want = ringHolds(points, q.x, q.y);
      inside += want;
      if (bandsHold(points, bands, q.x, q.y) != want && ++differ <= 5)
        ADD_FAILURE() << "(" << q.x << ", " << q.y << ") held: " << want;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inside, 100);
  }
}

}  // namespace
