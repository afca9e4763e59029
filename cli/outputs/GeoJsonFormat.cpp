// GeoJsonFormat: each row as a Feature, its properties written by JSON Lines' object writer.
#include "cli/outputs/GeoJsonFormat.h"

#include "cli/outputs/CellText.h"
#include "cli/outputs/JsonlFormat.h"
#include "cli/outputs/Utf8Writer.h"
#include "host/OneRow.h"

namespace extraio {

using namespace cellText;

namespace {

// The collection's start (the file's first row), each feature's start before its geometry, the
// collection's end.
const char collectionStart[] = "{\"type\":\"FeatureCollection\",\"features\":[";
const char featureStart[] = "\n{\"type\":\"Feature\",\"geometry\":";
const char propertiesKey[] = ",\"properties\":";
const char collectionEnd[] = "\n]}\n";
static_assert(rowSlack == 4 + sizeof featureStart + sizeof collectionStart, "a row's room holds a feature's start");

}  // namespace

void GeoJsonFormat::writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const {
  char* at = out->reserve(layout.rowRoom);
  // Whether a comma comes first depends on the row's place in the file alone.
  at = firstRow ? copyText(at, collectionStart, sizeof collectionStart - 1) : copyText(at, ",", 1);
  at = copyText(at, featureStart, sizeof featureStart - 1);
  const unsigned char* cell = row.allCol[layout.geometrySource];
  int prefix = 0;
  const int count = cell ? textCount(cell, &prefix) : 0;
  if (count == 0) {
    at = copyText(at, "null", 4);
  } else {
    out->commit(at);
    at = out->reserve(maxUtf8Bytes(count - 1) + layout.rowRoom);
    at = writeUtf8Plain(at, cell + prefix, count - 1);
  }
  at = copyText(at, propertiesKey, sizeof propertiesKey - 1);
  at = JsonlFormat::writeObject(layout, row, at, out);
  at[0] = '}';
  at[1] = '}';
  out->commit(at + 2);
}

void GeoJsonFormat::finish(long long rows, OutputBuffer* out) const {
  if (rows == 0) out->append(collectionStart, sizeof collectionStart - 1);
  out->append(collectionEnd, sizeof collectionEnd - 1);
}

}  // namespace extraio
