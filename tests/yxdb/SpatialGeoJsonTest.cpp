// The GeoJSON writer called directly on the values that make the longest texts for their bytes:
// numbers of 24 characters, parts of one point, open rings of two points that each become a
// polygon and are closed. The text must stay inside its block (the arena's bytes after the blocks
// keep the pattern they were filled with) and read back as the geometry it stands for.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <charconv>
#include <cstring>
#include <random>
#include <vector>

#include "host/CellReader.h"
#include "host/RowBuffer.h"
#include "tests/support/SpatialValues.h"
#include "yxdb/SpatialGeoJson.h"

namespace {

// Negative doubles near 1e-300 whose shortest text takes 24 characters, the most any double takes.
std::vector<double> longestNumbers(size_t n) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 9.9);
  std::vector<double> numbers;
  while (numbers.size() < n) {
    const double d = -mantissa(random) * 1e-300;
    char text[32];
    if (std::to_chars(text, text + sizeof text, d).ptr - text == 24) numbers.push_back(d);
  }
  return numbers;
}

const unsigned char pattern = 0x5A;

TEST(SpatialGeoJsonWriter, LongestTextsStayInTheirBlock) {
  const std::vector<double> numbers = longestNumbers(4000);
  size_t next = 0;
  auto point = [&]() { return SpatialPoint{numbers[next++ % numbers.size()], numbers[next++ % numbers.size()]}; };
  SpatialPath many;
  std::vector<SpatialPath> singles, pairs;
  for (int i = 0; i < 300; ++i) {
    many.push_back(point());
    singles.push_back({point()});
    pairs.push_back({point(), point()});
  }
  const struct {
    const char* name;
    QByteArray value;
    const char* type;
    int positions;  // in the text, closing positions included
  } cases[] = {
      {"point", spatialPoint(numbers[0], numbers[1]), "Point", 1},
      {"points", spatialPoints(many), "MultiPoint", 300},
      {"lines of one point", spatialShape(3, singles), "MultiLineString", 300},
      {"open rings of two points, each its own polygon", spatialShape(5, pairs), "MultiPolygon", 900},
      {"one open ring", spatialShape(5, {many}), "Polygon", 301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowBuffer buffer(256);
    // Every byte the arena will hand out carries the pattern first.
    const int arena = 64 * c.value.size() + 4096;
    std::memset(buffer.alloc(arena), pattern, static_cast<size_t>(arena));
    buffer.reset();
    unsigned char* cell = nullptr;
    ASSERT_EQ(spatialGeoJson(reinterpret_cast<const unsigned char*>(c.value.constData()),
                             static_cast<uint32_t>(c.value.size()), &buffer, &cell),
              SpatialText::Written);
    const unsigned char* after = buffer.alloc(512);
    int untouched = 0;
    while (untouched < 512 && after[untouched] == pattern) ++untouched;
    EXPECT_EQ(untouched, 512) << "the writer wrote past its blocks";

    const CellValue text = readCell(cell, MetaInfo());
    ASSERT_EQ(text.kind, CellKind::Text);
    const QString json = cellText(text);
    const QJsonObject geometry = QJsonDocument::fromJson(json.toUtf8()).object();
    ASSERT_EQ(geometry["type"].toString(), c.type) << json.left(200).toStdString();
    EXPECT_EQ(json.count("e-300"), 2 * c.positions);
  }
}

}  // namespace
