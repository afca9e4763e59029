// JsonFormat: one JSON array of row objects (RFC 8259), each object as JSON Lines writes it, keys
// the column names (made unique) in column order. Compact: "[" before the first object, ",\n"
// between objects, "]\n" at the end ("[]\n" for no row). Indented: each object on lines of its
// own, two spaces in, each key on a line of its own, four spaces in, a space after its colon
// (a geometry's object stays compact).
#pragma once

#include "cli/outputs/RowFormat.h"

namespace extraio {

class JsonFormat : public RowFormat {
 public:
  explicit JsonFormat(bool indented) : indented(indented) {}

  bool json() const override { return true; }
  const char* keyLead() const override { return indented ? "\n    " : ""; }
  const char* keyTail() const override { return indented ? " " : ""; }
  void writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const override;
  void finish(long long rows, OutputBuffer* out) const override;

 private:
  const bool indented;
};

}  // namespace extraio
