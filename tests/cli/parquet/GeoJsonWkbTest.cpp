// GeoJSON geometry text into ISO WKB: each shape's bytes, the type names for GeoParquet, the texts
// refused, and the "geo" metadata JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HexText.h"
#include "cli/outputs/parquet/GeoJsonWkb.h"
#include "cli/outputs/parquet/GeoMetadata.h"

using namespace extraio::parquet;

namespace {

using parquet_test::hex;

// Little-endian pieces of expected WKB, as hex.
std::string u32(uint32_t v) {
  // Shifting takes the lowest byte first on a host of either byte order: u32(1001) is 0x3E9 and
  // gives "E9030000".
  std::string bytes;
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(v >> (8 * b)));
  return hex(bytes);
}
std::string f64(double v) {
  // memcpy takes the bits of the double without converting its value, and the loop below writes
  // them lowest byte first: f64(1) has the bits 0x3FF0000000000000 and gives "000000000000F03F".
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  std::string bytes;
  for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<char>(bits >> (8 * b)));
  return hex(bytes);
}
std::string xy(double x, double y) { return f64(x) + f64(y); }
const std::string head = "01";  // little-endian byte order mark
// One ring as it stands inside a polygon: its point count, then its points, the first repeated as
// the last. It has no byte order or type of its own, so a case puts the polygon's head and ring
// count before it.
const std::string square = u32(5) + xy(0, 0) + xy(1, 0) + xy(1, 1) + xy(0, 1) + xy(0, 0);
const char* squareJson = "[[0,0],[1,0],[1,1],[0,1],[0,0]]";

TEST(GeoJsonWkb, EachShapeGivesItsIsoWkb) {
  struct Case {
    std::string json, wkb, type;
  };
  // Type codes with a third coordinate are 1000 above the flat ones: Point 1 becomes 1001,
  // LineString 2 becomes 1002. The parts of a Multi geometry repeat the byte order and their own
  // type, while the rings of a polygon carry only a point count.
  std::vector<Case> cases = {
      {R"({"type":"Point","coordinates":[1,2]})", "0101000000000000000000F03F0000000000000040", "Point"},
      {R"({"type":"Point","coordinates":[1,2,3]})", head + u32(1001) + xy(1, 2) + f64(3), "Point Z"},
      {R"({"type":"LineString","coordinates":[[1,2],[3,4]]})", head + u32(2) + u32(2) + xy(1, 2) + xy(3, 4), "LineString"},
      {std::string(R"({"type":"Polygon","coordinates":[)") + squareJson + "]}", head + u32(3) + u32(1) + square, "Polygon"},
      {R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})",
       head + u32(4) + u32(2) + head + u32(1) + xy(1, 2) + head + u32(1) + xy(3, 4), "MultiPoint"},
      {R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6],[7,8],[9,10]]]})",
       head + u32(5) + u32(2) + head + u32(2) + u32(2) + xy(1, 2) + xy(3, 4) + head + u32(2) + u32(3) + xy(5, 6) + xy(7, 8) +
           xy(9, 10),
       "MultiLineString"},
      {std::string(R"({"type":"MultiPolygon","coordinates":[[)") + squareJson + "],[" + squareJson + "," + squareJson + "]]}",
       head + u32(6) + u32(2) + head + u32(3) + u32(1) + square + head + u32(3) + u32(2) + square + square, "MultiPolygon"},
      {R"({"type":"LineString","coordinates":[[1,2,3],[4,5,6]]})",
       head + u32(1002) + u32(2) + xy(1, 2) + f64(3) + xy(4, 5) + f64(6), "LineString Z"},
      // Empty geometries: counts of 0; a point of NaN coordinates.
      {R"({"type":"MultiPolygon","coordinates":[]})", head + u32(6) + u32(0), "MultiPolygon"},
      {R"({"type":"Polygon","coordinates":[[]]})", head + u32(3) + u32(1) + u32(0), "Polygon"},
      {R"({"type":"Point","coordinates":[]})", "0101000000000000000000F87F000000000000F87F", "Point"},
      // Members in any order, white space, members skipped, numbers of every JSON form.
      {" {\n \"coordinates\" : [ -1.5e2 , 0.25 ] ,\"bbox\":[1,{\"a\":[true,null]},\"x\\\"y\"], \"type\" : \"Point\" } ",
       head + u32(1) + xy(-150, 0.25), "Point"},
  };
  for (const Case& c : cases) {
    // The WKB is expected after what the string already holds, so the comparison below starts at
    // byte 4, past "kept".
    std::string wkb = "kept", type, error;
    ASSERT_TRUE(geoJsonToWkb(c.json.data(), c.json.size(), wkb, &type, &error)) << c.json << ": " << error;
    EXPECT_EQ(hex(wkb.substr(4)), c.wkb) << c.json;
    EXPECT_EQ(type, c.type) << c.json;
  }
}

TEST(GeoJsonWkb, TextThatIsNoSuchGeometryIsRefused) {
  // Some of these go wrong only after good coordinates: in [[1,2],[3,4,5]] the second position has
  // another dimension than the first, and before " x" stands a whole valid object. 1e999 is
  // well-formed JSON but overflows a double.
  std::vector<std::string> texts = {
      "",
      "[]",
      R"({"type":"Point"})",
      R"({"coordinates":[1,2]})",
      R"({"type":"GeometryCollection","geometries":[]})",
      R"({"type":"Feature","geometry":null,"properties":{}})",
      R"({"type":"Point","coordinates":[1]})",
      R"({"type":"Point","coordinates":[1,2,3,4]})",
      R"({"type":"Point","coordinates":[[1,2]]})",
      R"({"type":"Point","coordinates":[[]]})",
      R"({"type":"LineString","coordinates":[1,2]})",
      R"({"type":"LineString","coordinates":[[]]})",
      R"({"type":"LineString","coordinates":[[1,2],[3,4,5]]})",
      R"({"type":"Polygon","coordinates":[[[0,0],[1,1]],[1,2]]})",
      R"({"type":"Point","coordinates":[1,"2"]})",
      R"({"type":"Point","coordinates":[1,NaN]})",
      R"({"type":"Point","coordinates":[1,1e999]})",
      R"({"type":"Point","coordinates":[1,2]} x)",
      R"({"type":"Point","coordinates":[1,2],"coordinates":[3,4]})",
      R"({"type":"Point","coordinates":[1,2)",
      R"({"type":"Point" "coordinates":[1,2]})",
  };
  for (const std::string& text : texts) {
    std::string wkb = "kept", type, error;
    EXPECT_FALSE(geoJsonToWkb(text.data(), text.size(), wkb, &type, &error)) << text;
    // A refusal must leave the output as it was, even when the first positions were good, or a
    // caller appending to one string would be left with half a geometry.
    EXPECT_EQ(wkb, "kept") << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(GeoMetadata, GeoParquetJsonOfItsColumns) {
  GeoMetadata geo;
  geo.addColumn("shape");
  geo.addColumn("other \"one\"");
  // The number is the column's place in the order of addColumn. Types come out once each and
  // sorted, not in the order noted: "Polygon", noted twice, stands once and behind "MultiPolygon".
  // A column with no type noted keeps an empty list.
  geo.noteType(0, "Polygon");
  geo.noteType(0, "MultiPolygon");
  geo.noteType(0, "Polygon");
  EXPECT_EQ(geo.json(),
            R"({"version":"1.1.0","primary_column":"shape","columns":{"shape":{"encoding":"WKB","geometry_types":)"
            R"(["MultiPolygon","Polygon"]},"other \"one\"":{"encoding":"WKB","geometry_types":[]}}})");
}

}  // namespace
