// SpatialObj values from GeoJSON geometries: written by WriteAlteryx and read back by ReadAlteryx
// as GeoJSON, the same geometry comes back, whichever way its rings ran (each ring compared up to
// its orientation, its first vertex kept); the reader's hexadecimal text of a hex-in copy is the
// same, byte for byte.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "tests/support/SpatialValues.h"
#include "tests/yxdb/WriterRun.h"

namespace {

// A ring as a list of positions, turned to run counterclockwise (from its first vertex) so that
// two rings of opposite orientation compare equal.
QJsonArray counterclockwise(const QJsonArray& ring) {
  double sum = 0;
  for (int i = 0; i + 1 < ring.size(); ++i) {
    const QJsonArray a = ring[i].toArray(), b = ring[i + 1].toArray();
    sum += a[0].toDouble() * b[1].toDouble() - b[0].toDouble() * a[1].toDouble();
  }
  if (sum >= 0) return ring;
  QJsonArray reversed;
  reversed.append(ring[0]);
  for (int i = ring.size() - 2; i >= 1; --i) reversed.append(ring[i]);
  reversed.append(ring[ring.size() - 1]);
  return reversed;
}

QJsonArray polygonRings(const QJsonArray& polygon) {
  QJsonArray out;
  for (const QJsonValue& ring : polygon) out.append(counterclockwise(ring.toArray()));
  return out;
}

// The geometry with every ring counterclockwise.
QJsonObject normalized(const QString& text) {
  QJsonObject g = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString type = g["type"].toString();
  if (type == "Polygon") g["coordinates"] = polygonRings(g["coordinates"].toArray());
  if (type == "MultiPolygon") {
    QJsonArray polygons;
    for (const QJsonValue& p : g["coordinates"].toArray()) polygons.append(polygonRings(p.toArray()));
    g["coordinates"] = polygons;
  }
  return g;
}

TEST(WriteAlteryxSpatial, GeoJsonGeometriesReadBackTheSameUpToRingOrientation) {
  const char* const outerCcwHoleCw =
      "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[10,0],[10,10],[0,10],[0,0]],"
      "[[2,2],[2,8],[8,8],[8,2],[2,2]]]}";
  const char* const outerCwHoleCcw =
      "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[0,10],[10,10],[10,0],[0,0]],"
      "[[2,2],[8,2],[8,8],[2,8],[2,2]]]}";
  const QStringList geometries = {
      "{\"type\":\"Point\",\"coordinates\":[-122.4194155,37.7749295]}",
      " { \"coordinates\" : [ 1.5e2 , -0.25 ] , \"bbox\": [1e400, 2, 3, {\"x\": [null, true, false, \"s\\\"\"]}], \"type\" : \"Point\" } ",
      "{\"type\":\"MultiPoint\",\"coordinates\":[[1,2],[3,4],[5,6]]}",
      "{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1],[2,0.5]]}",
      "{\"type\":\"MultiLineString\",\"coordinates\":[[[0,0],[1,1]],[[5,5],[6,7],[8,8]]]}",
      outerCcwHoleCw,
      outerCwHoleCcw,
      // Two polygons, the second with a hole, rings in mixed orientations.
      "{\"type\":\"MultiPolygon\",\"coordinates\":[[[[0,0],[4,0],[4,4],[0,0]]],"
      "[[[20,20],[20,30],[30,30],[30,20],[20,20]],[[22,22],[22,24],[24,24],[22,22]]]]}",
      "{\"type\":\"MultiPoint\",\"coordinates\":[]}",
      "{\"type\":\"MultiLineString\",\"coordinates\":[]}",
      "{\"type\":\"MultiPolygon\",\"coordinates\":[]}",
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("shapes.yxdb");
  TableSource t({"shape"});
  for (const QString& g : geometries) t.addRow({g});
  const WriterOutput w = writeTable(path, &t, recordInfoOf({"name=\"shape\" type=\"SpatialObj\""}));
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  const ReaderOutput r = readFile(path, "geoJSON='1'");
  ASSERT_FALSE(r.report.failed);
  EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
  ASSERT_EQ(r.rows.size(), size_t(geometries.size()));
  for (int i = 0; i < geometries.size(); ++i) {
    ASSERT_EQ(r.rows[size_t(i)][0].kind, CellKind::Text) << i;
    // Qt's JSON reader takes no number beyond the double range: the bbox case is given as read.
    const QJsonObject expected =
        i == 1 ? normalized("{\"type\":\"Point\",\"coordinates\":[150,-0.25]}") : normalized(geometries[i]);
    EXPECT_EQ(normalized(r.rows[size_t(i)][0].text), expected)
        << geometries[i].toStdString() << "\nread back " << r.rows[size_t(i)][0].text.toStdString();
  }
  // Both orientations of the same polygon make the same value.
  EXPECT_EQ(r.rows[5][0], r.rows[6][0]);

  // The values as hexadecimal text, copied: byte for byte the same.
  const ReaderOutput hex = readFile(path, "doBlob='1'");
  const QString copy = dir.filePath("copy.yxdb");
  TableSource h({"shape"});
  for (const auto& row : hex.rows) h.addRow({row[0].text});
  ASSERT_FALSE(writeTable(copy, &h, recordInfoOf({"name=\"shape\" type=\"SpatialObj\""})).report.failed);
  EXPECT_EQ(readFile(copy, "doBlob='1'").rows, hex.rows);
}

// The polygon of the reader's own test values: the outer ring stored clockwise, its hole
// counterclockwise, as the format holds them.
TEST(WriteAlteryxSpatial, RingsAreStoredClockwiseOutsideCounterclockwiseInside) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ring.yxdb");
  TableSource t({"shape"});
  t.addRow({"{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[4,0],[4,4],[0,4],[0,0]],[[1,1],[1,2],[2,2],[1,1]]]}"});
  ASSERT_FALSE(writeTable(path, &t, recordInfoOf({"name=\"shape\" type=\"SpatialObj\""})).report.failed);
  const QByteArray expected =
      spatialShape(5, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {2, 2}, {1, 2}, {1, 1}}});
  const ReaderOutput r = readFile(path, "doBlob='1'");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], textValue("0x" + QString::fromLatin1(expected.toHex().toUpper())));
}

}  // namespace
