// The GeoJSON writer on any bytes as a SpatialObj value: it reads nothing outside the value (an
// exactly sized copy, seen by ASan), and a value it writes is one JSON object naming a geometry
// type, in a text cell that reads back whole, holding every stored point (rings: and at most one
// closing position each) and, for a polygon value, every ring.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/CellReader.h"
#include "host/RowBuffer.h"
#include "yxdb/SpatialGeoJson.h"

namespace {

// The positions (arrays of numbers) and the arrays of positions (lines, rings) within v.
void countPositions(const QJsonValue& v, int64_t* positions, int64_t* paths) {
  const QJsonArray a = v.toArray();
  if (!a.isEmpty() && a.first().isDouble()) {
    ++*positions;
    return;
  }
  if (!a.isEmpty() && a.first().toArray().first().isDouble()) ++*paths;
  for (const QJsonValue& e : a) countPositions(e, positions, paths);
}

int32_t loadInt(const std::vector<uint8_t>& value, size_t at) {
  int32_t v;
  std::memcpy(&v, value.data() + at, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> value(data, data + size);
  // Chunks of the smallest size: a text of more than 256 bytes gets a block of its own, whose
  // end ASan knows.
  RowBuffer buffer(1);
  unsigned char* cell = nullptr;
  if (spatialGeoJson(value.data(), static_cast<uint32_t>(size), &buffer, &cell) != SpatialText::Written) return 0;
  const CellValue text = readCell(cell, MetaInfo());
  if (text.kind != CellKind::Text) std::abort();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(cellText(text).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) std::abort();
  const QString type = doc.object().value(QStringLiteral("type")).toString();
  static const char* const types[] = {"Point", "MultiPoint", "LineString", "MultiLineString", "Polygon",
                                      "MultiPolygon"};
  bool known = false;
  for (const char* t : types) known |= type == QLatin1String(t);
  if (!known) std::abort();
  // A value that is written was read whole: its counts are those of its layout.
  const int32_t shape = loadInt(value, 0);
  const int64_t points = shape == 1 ? 1 : loadInt(value, shape == 8 ? 36 : 40);
  const int64_t parts = shape == 3 || shape == 5 ? loadInt(value, 36) : 0;
  int64_t positions = 0, paths = 0;
  countPositions(doc.object().value(QStringLiteral("coordinates")), &positions, &paths);
  const int64_t closings = shape == 5 ? parts : 0;
  if (positions < points || positions > points + closings) std::abort();
  if (shape == 5 && paths != parts) std::abort();
  return 0;
}
