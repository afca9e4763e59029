// The GeoJSON writer called directly on the values that make the longest texts for their bytes:
// numbers of 24 characters, parts of one point, open rings of two points that each become a
// polygon and are closed. The text must stay inside its block (the arena's bytes after the blocks
// keep the pattern they were filled with) and read back as the geometry it stands for. Large
// values get a block of their text's size, and a value whose text passes a text cell's limit none.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cells/CellImages.h"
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

// The text of an integer position and its separator.
void appendPosition(std::string* text, long long x, long long y) {
  *text += '[' + std::to_string(x) + ',' + std::to_string(y) + "],";
}

// Whether the cell holds exactly the ASCII text.
bool cellIs(const unsigned char* cell, const std::string& text) {
  int prefix = 0;
  const int count = readTextCount(cell, &prefix);
  if (count != int(text.size()) + 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (cell[prefix + 2 * i] != static_cast<unsigned char>(text[i]) || cell[prefix + 2 * i + 1] != 0) return false;
  return true;
}

SpatialText writeValue(const QByteArray& value, RowBuffer* buffer, unsigned char** cell) {
  return spatialGeoJson(reinterpret_cast<const unsigned char*>(value.constData()),
                        static_cast<uint32_t>(value.size()), buffer, cell);
}

// A block is sized by the text that is written, not by the most that the counts allow: 400,000
// short points take a block of about twice their text, and a ring of 5.2 million vertices whose
// text is 40% of a text cell's limit is written (at 52 characters a position it would be past it).
TEST(SpatialGeoJsonWriter, LargeTextsGetBlocksOfTheirSize) {
  {
    SpatialPath many;
    std::string want = R"({"type":"MultiPoint","coordinates":[)";
    for (int i = 0; i < 400000; ++i) {
      many.push_back({double(i), double(-i)});
      appendPosition(&want, i, -i);
    }
    want.back() = ']';
    want += '}';
    RowBuffer buffer(256);
    unsigned char* cell = nullptr;
    ASSERT_EQ(writeValue(spatialPoints(many), &buffer, &cell), SpatialText::Written);
    EXPECT_TRUE(cellIs(cell, want));
    EXPECT_LT(buffer.reservedBytes(), 2 * (long long)want.size() + 65536);
  }
  {
    // Clockwise: north along x = 0, south along x = 1; written the other way from (0, 0).
    const int half = 2600000;
    SpatialPath ring;
    for (int i = 0; i < half; ++i) ring.push_back({0, double(i)});
    for (int i = half; i > 0; --i) ring.push_back({1, double(i)});
    std::string want = R"({"type":"Polygon","coordinates":[[)";
    appendPosition(&want, 0, 0);
    for (int i = 1; i <= half; ++i) appendPosition(&want, 1, i);
    for (int i = half - 1; i >= 0; --i) appendPosition(&want, 0, i);
    want.back() = ']';
    want += "]}";
    EXPECT_LT(want.size(), size_t(maxTextCount) / 2);
    RowBuffer buffer(256);
    unsigned char* cell = nullptr;
    ASSERT_EQ(writeValue(spatialShape(5, {ring}), &buffer, &cell), SpatialText::Written);
    EXPECT_TRUE(cellIs(cell, want));
  }
}

// 5.2 million positions of 24-character numbers pass a text cell's limit: no text.
TEST(SpatialGeoJsonWriter, TextPastTheCellLimitIsRefused) {
  const std::vector<double> numbers = longestNumbers(4000);
  SpatialPath ring;
  for (size_t i = 0; i < 5200000; ++i) ring.push_back({numbers[i % 4000], numbers[(i + 1) % 4000]});
  RowBuffer buffer(256);
  unsigned char* cell = nullptr;
  EXPECT_EQ(writeValue(spatialShape(3, {ring}), &buffer, &cell), SpatialText::TooLong);
  EXPECT_EQ(cell, nullptr);
}

}  // namespace
