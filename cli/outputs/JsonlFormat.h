// JsonlFormat: JSON Lines, one object per row, keys the column names (made unique) in column
// order. writeObject, the row's object alone, is GeoJSON's properties too.
#pragma once

#include "cli/outputs/RowFormat.h"

namespace extraio {

class JsonlFormat : public RowFormat {
 public:
  bool json() const override { return true; }
  void writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const override;

  // The row's columns as one JSON object from `at` (within out's reservation of layout.rowRoom);
  // returns the end of the text, not committed.
  static char* writeObject(const RowLayout& layout, const OneRow& row, char* at, OutputBuffer* out);
};

}  // namespace extraio
