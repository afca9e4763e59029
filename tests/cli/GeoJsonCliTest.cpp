// extraio's GeoJSON: SpatialObj fields as geometries in JSON Lines (--geojson) and as one
// FeatureCollection per file (--format geojson), read back as JSON and, where GDAL's ogrinfo is
// installed, opened by it; the choice of the geometry column, output names, the format that -o's
// extension names, and the errors.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/cli/ProgramRun.h"
#include "tests/support/SpatialValues.h"
#include "tests/support/YxdbWriter.h"

namespace {

// Runs the built extraio program on yxdb files and checks its exit status, standard output, error
// text and output files. The GeoJsonCliTest fixture writes small files with YxdbWriter into a
// temporary directory of its own; the GeoJsonFixtures tests read shared spatial files and are
// skipped where that directory is absent. Output is compared byte by byte where the layout matters
// and as parsed JSON where only the content does. Two tests hand the result to another program,
// sqlite3 or ogrinfo, and are skipped when it is not installed.
const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString spatialDir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb/spatial");

Result extraio(const QStringList& args) { return runProgram(extraioPath, args); }

// A file that cannot be opened reads as empty, so a missing output shows up as a failed parse or
// prefix check in the caller.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole output as one JSON object; an empty object when it does not parse.
QJsonObject parse(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  // An EXPECT, because ASSERT needs a function returning void. Callers therefore go on with the
  // empty object, and the start of the text is in the failure message.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text.left(300).constData();
  return doc.object();
}

// For expected values: comparing QJsonObjects ignores the order of keys and the white space,
// unlike the byte comparisons.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// The clockwise square of mapFile as the right-hand rule writes it: counterclockwise.
const char square[] = R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]})";

class GeoJsonCliTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so an unbuilt program gives one
  // clear message.
  void SetUp() override { ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built"; }

  // id Int32, name V_String, Shape and Site SpatialObj: a square and a point, a row whose Shape is
  // missing, a row whose Site is missing.
  QString mapFile(const QString& name) {
    YxdbWriter w;
    w.setFields({{"id", "Int32"}, {"name", "V_String"}, {"Shape", "SpatialObj"}, {"Site", "SpatialObj"}});
    const QByteArray shape = spatialShape(5, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
    w.addRecord({YxdbValue::integer(1), YxdbValue::text("one"), YxdbValue::bytes(shape),
                 YxdbValue::bytes(spatialPoint(0.5, 0.25))});
    w.addRecord({YxdbValue::integer(2), YxdbValue::text("two"), YxdbValue::missing(),
                 YxdbValue::bytes(spatialPoint(2, 3))});
    w.addRecord({YxdbValue::integer(3), YxdbValue::missing(), YxdbValue::bytes(shape), YxdbValue::missing()});
    const QString path = dir.filePath(name);
    EXPECT_TRUE(w.writeFile(path));
    return path;
  }

  // googletest makes a new fixture object for each test, so tests can reuse names such as map.yxdb
  // without meeting each other's files.
  QTemporaryDir dir;
};

TEST_F(GeoJsonCliTest, FeatureCollectionOfAFile) {
  const QString map = mapFile("map.yxdb");
  // No --geometry is given: Shape, the first SpatialObj field, becomes the geometry, and Site
  // stays among the properties as a nested geometry object.
  Result r = extraio({"yxdb", map, "--format", "geojson"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // Compact features, one a line, between the collection's head and end.
  const QByteArray expected =
      QByteArray(R"({"type":"FeatureCollection","features":[)") + "\n" +
      R"({"type":"Feature","geometry":)" + square + R"(,"properties":{"id":1,"name":"one","Site":{"type":"Point","coordinates":[0.5,0.25]}}},)" + "\n" +
      R"({"type":"Feature","geometry":null,"properties":{"id":2,"name":"two","Site":{"type":"Point","coordinates":[2,3]}}},)" + "\n" +
      R"({"type":"Feature","geometry":)" + square + R"(,"properties":{"id":3,"name":null,"Site":null}})" + "\n]}\n";
  // Compared as bytes because the layout counts here: a comma ends each feature line but the last,
  // and a missing Shape gives "geometry":null instead of dropping the row.
  EXPECT_EQ(r.out, expected);

  // Another geometry column, and the properties that --columns selects (the geometry is none).
  r = extraio({"yxdb", map, "--format", "geojson", "--geometry", "Site", "--columns", "Site,id"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  const QJsonArray features = parse(r.out)["features"].toArray();
  ASSERT_EQ(features.size(), 3);
  EXPECT_EQ(features[0].toObject()["geometry"].toObject(), json(R"({"type":"Point","coordinates":[0.5,0.25]})"));
  EXPECT_TRUE(features[2].toObject()["geometry"].isNull());
  // --columns was "Site,id", but Site is the geometry now, so only id is left. Shape is absent
  // because it was not selected.
  EXPECT_EQ(features[1].toObject()["properties"].toObject(), json(R"({"id":2})"));
}

TEST_F(GeoJsonCliTest, NoRowsAndNoPropertiesAreStillACollection) {
  YxdbWriter empty;
  empty.setFields({{"Shape", "SpatialObj"}});
  ASSERT_TRUE(empty.writeFile(dir.filePath("empty.yxdb")));
  Result r = extraio({"yxdb", dir.filePath("empty.yxdb"), "--format", "geojson"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // No record was added, yet the head and the end of the collection must still be written around
  // an empty array.
  EXPECT_EQ(parse(r.out), json(R"({"type":"FeatureCollection","features":[]})"));

  YxdbWriter only;
  only.setFields({{"Shape", "SpatialObj"}});
  only.addRecord({YxdbValue::bytes(spatialPoint(1, 2))});
  ASSERT_TRUE(only.writeFile(dir.filePath("only.yxdb")));
  r = extraio({"yxdb", dir.filePath("only.yxdb"), "--format", "geojson"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // The only field is taken as the geometry, which leaves the properties an empty object.
  EXPECT_EQ(parse(r.out)["features"].toArray()[0].toObject()["properties"].toObject(), QJsonObject());
}

// A run that fails after some records leaves a collection of those records.
TEST_F(GeoJsonCliTest, FailedRunClosesTheCollectionAfterItsRows) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"Shape", "SpatialObj"}});
  for (int i = 0; i < 2; ++i) w.addRecord({YxdbValue::integer(i), YxdbValue::bytes(spatialPoint(i, i))});
  // The file declares four records but holds two, so the run fails only after both have been read
  // and written.
  w.setRecordCountOverride(4);
  ASSERT_TRUE(w.writeFile(dir.filePath("short.yxdb")));
  Result r = extraio({"yxdb", dir.filePath("short.yxdb"), "--format", "geojson"});
  EXPECT_EQ(r.status, 1);
  // parse() itself expects valid JSON, so this checks both that the array and object were closed
  // after the failure and that the two rows are in it.
  EXPECT_EQ(parse(r.out)["features"].toArray().size(), 2);
}

TEST_F(GeoJsonCliTest, JsonLinesWithGeoJsonWriteGeometriesAsObjects) {
  const QString map = mapFile("map.yxdb");
  Result r = extraio({"yxdb", map, "--format", "jsonl", "--geojson", "--columns", "Shape"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // Here the geometry is a nested object, not a quoted string, and a missing one is null. Each row
  // is a line of its own with no collection around it.
  EXPECT_EQ(r.out, QByteArray(R"({"Shape":)") + square + "}\n" + R"({"Shape":null})" + "\n" +
                       R"({"Shape":)" + square + "}\n");
  // CSV keeps the geometry a text like any other; GeoJSON is the default; with --spatial none
  // SpatialObj stays missing.
  r = extraio({"yxdb", map, "--geojson", "--columns", "Site"});
  // The CSV form of the same values: the text holds commas and quotes, so it is enclosed in quotes
  // and each inner quote is doubled. The third row's missing Site comes out as "".
  const QByteArray sites("Site\n\"{\"\"type\"\":\"\"Point\"\",\"\"coordinates\"\":[0.5,0.25]}\"\n"
                         "\"{\"\"type\"\":\"\"Point\"\",\"\"coordinates\"\":[2,3]}\"\n\"\"\n");
  EXPECT_EQ(r.out, sites);
  EXPECT_EQ(extraio({"yxdb", map, "--columns", "Site"}).out, sites);
  r = extraio({"yxdb", map, "--format", "jsonl", "--columns", "Site", "--spatial", "none"});
  // The first two rows do have a Site, so their nulls come from --spatial none and not from the
  // data.
  EXPECT_EQ(r.out, QByteArray("{\"Site\":null}\n{\"Site\":null}\n{\"Site\":null}\n"));
}

// In a database the geometries are TEXT columns of their GeoJSON.
TEST_F(GeoJsonCliTest, DatabaseColumnsOfGeometriesAreText) {
  const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
  if (sqlite3.isEmpty()) GTEST_SKIP() << "sqlite3 is not installed";
  const QString db = dir.filePath("map.db");
  Result r = extraio({"yxdb", mapFile("map.yxdb"), "--geojson", "-o", db});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // The table is named map after the input file. The first query reads the declared column types,
  // the second the storage class of a stored value, since SQLite allows the two to differ. The |
  // in the expected text is the sqlite3 program's default column separator.
  r = runProgram(sqlite3, {db, "SELECT name || ' ' || type FROM pragma_table_info('map') WHERE name IN ('Shape', 'Site');"
                               "SELECT typeof(Shape), Site FROM map WHERE id = 1"});
  EXPECT_EQ(r.out, QByteArray("Shape TEXT\nSite TEXT\ntext|{\"type\":\"Point\",\"coordinates\":[0.5,0.25]}\n"))
      << r.err.constData();
}

TEST_F(GeoJsonCliTest, OutputNamesAndTheExtensionsFormat) {
  const QString a = mapFile("a.yxdb"), b = mapFile("b.yxdb");
  // The trailing slash makes -o a directory, which the run creates; each input then gets a file
  // there with its own base name and the format's extension.
  Result r = extraio({"yxdb", a, b, "--format", "geojson", "-o", dir.filePath("out") + "/"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  for (const char* name : {"out/a.geojson", "out/b.geojson"})
    EXPECT_EQ(parse(readAll(dir.filePath(name)))["features"].toArray().size(), 3) << name;

  // Each output starts differently enough to tell the formats apart: JSON opens with [ where JSON
  // Lines starts directly with an object, and TSV and CSV differ in the header's separator. The
  // cases also fix that the extension's case does not matter (x.GeoJSON) and that an explicit
  // --format wins over the extension (y.jsonl gets CSV).
  struct Case {
    const char* output;
    QStringList flags;
    QByteArray start;
  } cases[] = {
      {"x.geojson", {}, R"({"type":"FeatureCollection")"},
      {"x.GeoJSON", {}, R"({"type":"FeatureCollection")"},
      {"x.jsonl", {}, R"({"id":1,)"},
      {"x.tsv", {}, "id\tname\t"},
      {"x.csv", {}, "id,name,"},
      {"x.txt", {"--format", "csv"}, "id,name,"},
      {"x.json", {}, R"([{"id":1,)"},
      {"y.jsonl", {"--format", "csv"}, "id,name,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    r = extraio(QStringList{"yxdb", a, "-o", dir.filePath(c.output)} + c.flags);
    ASSERT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(readAll(dir.filePath(c.output)).startsWith(c.start)) << readAll(dir.filePath(c.output)).left(80).constData();
  }
}

TEST_F(GeoJsonCliTest, GeometryColumnErrors) {
  const QString map = mapFile("map.yxdb");
  YxdbWriter plain;
  plain.setFields({{"id", "Int32"}});
  plain.addRecord({YxdbValue::integer(1)});
  const QString table = dir.filePath("table.yxdb");
  ASSERT_TRUE(plain.writeFile(table));
  // A --geometry that names no SpatialObj field is a usage error, status 2. With no --geometry, a
  // file without any SpatialObj field is a failed run, status 1. The message is matched as a part
  // of standard error, so a case may give only its beginning.
  struct Case {
    QStringList args;
    int status;
    const char* message;
  } cases[] = {
      {{map, "--geometry", "name"}, 2,
       "extraio: --geometry names 'name', which is not a SpatialObj field (the SpatialObj fields are: Shape, Site)."},
      {{map, "--geometry", "nothing"}, 2, "extraio: --geometry names 'nothing', which is not a SpatialObj field"},
      {{table, "--geometry", "id"}, 2, "extraio: --geometry names 'id', but there is no SpatialObj field (the fields are: id)."},
      {{table}, 1, "no SpatialObj field to take the geometries from (the fields are: id)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = extraio(QStringList{"yxdb", "--format", "geojson"} + c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    // Exactly one line of error text, so the same problem is not reported twice.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    // The error must come before the collection's head is written, or standard output would hold
    // the start of a document.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
  }
}

// ---- the real files ---------------------------------------------------------------------------

// expected-rfc7946.jsonl (the rings as the right-hand rule turns them): one line per file, in the order
// given here.
std::vector<QJsonObject> expectedLines() {
  std::vector<QJsonObject> lines;
  for (const QByteArray& line : readAll(spatialDir + "/expected-rfc7946.jsonl").split('\n'))
    if (!line.trimmed().isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
  return lines;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would go on. The semicolon comes from the
// place of use.
#define REQUIRE_SPATIAL()               \
  if (!QDir(spatialDir).exists()) GTEST_SKIP() << "no spatial fixtures in " EXTRAIO_SHARED_DIR

TEST(GeoJsonFixtures, JsonLinesGiveTheExpectedGeometries) {
  REQUIRE_SPATIAL();
  const std::vector<QJsonObject> expected = expectedLines();
  // Line i of the output is matched with file i below, so the rows must come in the order of the
  // arguments even with three jobs.
  QStringList args = {"yxdb", "--format", "jsonl", "--geojson", "--jobs", "3"};
  for (const QJsonObject& line : expected) args << spatialDir + "/" + line["file"].toString();
  Result r = extraio(args);
  ASSERT_EQ(r.status, 0) << r.err.constData();
  const QList<QByteArray> lines = r.out.trimmed().split('\n');
  // Fatal on purpose: the loop indexes lines by the positions of expected, and with fewer lines it
  // would read past the end.
  ASSERT_EQ(size_t(lines.size()), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]["file"].toString().toStdString());
    QJsonObject want = expected[i];
    // "file" only tells the test which input the line belongs to; extraio does not write it, so it
    // has to go before the objects are compared.
    want.remove("file");
    EXPECT_EQ(QJsonDocument::fromJson(lines[int(i)]).object(), want) << lines[int(i)].left(200).constData();
  }
}

TEST(GeoJsonFixtures, EachFileIsAFeatureCollection) {
  REQUIRE_SPATIAL();
  for (const QJsonObject& line : expectedLines()) {
    SCOPED_TRACE(line["file"].toString().toStdString());
    Result r = extraio({"yxdb", spatialDir + "/" + line["file"].toString(), "--format", "geojson"});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    const QJsonObject collection = parse(r.out);
    EXPECT_EQ(collection["type"].toString(), "FeatureCollection");
    const QJsonArray features = collection["features"].toArray();
    ASSERT_EQ(features.size(), 1);
    const QJsonObject feature = features[0].toObject();
    EXPECT_EQ(feature["type"].toString(), "Feature");
    // The same expected line serves both formats: its Spatial value is the feature's geometry
    // here. The values are compared without toObject(), so a null geometry is not mistaken for an
    // empty object.
    EXPECT_EQ(feature["geometry"], line["Spatial"]);
    EXPECT_EQ(feature["properties"].toObject(), json(R"({"RecordID":1})"));
  }
}

// GDAL reads what extraio writes: the feature count and the geometry types of the layer.
TEST(GeoJsonFixtures, OgrinfoOpensTheCollections) {
  REQUIRE_SPATIAL();
  const QString ogrinfo = QStandardPaths::findExecutable("ogrinfo");
  if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo is not installed (Debian gdal-bin)";
  QTemporaryDir dir;
  // The right-hand names are ogrinfo's own spelling, with spaces ("Line String"), not the GeoJSON
  // type names.
  const struct {
    const char* file;
    const char* geometry;
  } cases[] = {
      {"point", "Point"},          {"line", "Line String"},          {"poly", "Polygon"},
      {"multi-point", "Multi Point"}, {"multi-line", "Multi Line String"}, {"multi-poly", "Multi Polygon"},
      {"multi-poly-holes", "Multi Polygon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString out = dir.filePath(QString(c.file) + ".geojson");
    // No --format here: the .geojson extension of the output selects it.
    Result r = extraio({"yxdb", spatialDir + "/" + c.file + ".yxdb", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    // -ro opens the file read-only, -al reports on all layers and -so limits the report to a
    // summary, which holds the three lines checked below.
    Result info = runProgram(ogrinfo, {"-ro", "-so", "-al", out});
    ASSERT_EQ(info.status, 0) << info.err.constData();
    EXPECT_TRUE(info.out.contains("Feature Count: 1\n")) << info.out.constData();
    EXPECT_TRUE(info.out.contains(QByteArray("Geometry: ") + c.geometry + "\n")) << info.out.constData();
    // GDAL derives the field's type from the JSON values, so RecordID has to be written as a
    // number and not as a string.
    EXPECT_TRUE(info.out.contains("RecordID: Integer")) << info.out.constData();
  }
  // All eight files in one directory, and a layer of all their features at once.
  QStringList args = {"yxdb", "--format", "geojson", "-o", dir.filePath("all") + "/"};
  for (const QString& name : QDir(spatialDir).entryList({"*.yxdb"})) args << spatialDir + "/" + name;
  ASSERT_EQ(extraio(args).status, 0);
  EXPECT_EQ(QDir(dir.filePath("all")).entryList({"*.geojson"}).size(), 8);
  // A feature whose geometry is null still counts as a feature for GDAL.
  Result info = runProgram(ogrinfo, {"-ro", "-so", "-al", dir.filePath("all/null-spatial.geojson")});
  EXPECT_TRUE(info.out.contains("Feature Count: 1\n")) << info.out.constData();
}

}  // namespace
