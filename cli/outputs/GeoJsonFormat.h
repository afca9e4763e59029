// GeoJsonFormat: a GeoJSON FeatureCollection (RFC 7946), one Feature per row: "geometry" the
// geometry column's text as JSON (null when missing), "properties" the other columns as JSON Lines
// writes them. The collection opens with the file's first row; finish closes it (opening it
// first when there was no row).
#pragma once

#include "cli/outputs/RowFormat.h"

namespace extraio {

class GeoJsonFormat : public RowFormat {
 public:
  bool json() const override { return true; }
  bool takesGeometry() const override { return true; }
  void writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const override;
  void finish(long long rows, OutputBuffer* out) const override;
};

}  // namespace extraio
