// The GeoJSON writer on any bytes as a SpatialObj value: it reads nothing outside the value (an
// exactly sized copy, seen by ASan), and a value it writes is one JSON object naming a geometry
// type, in a text cell that reads back whole.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/CellReader.h"
#include "host/RowBuffer.h"
#include "yxdb/SpatialGeoJson.h"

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
  for (const char* t : types)
    if (type == QLatin1String(t)) return 0;
  std::abort();
}
