// DelimitedFormat: CSV (RFC 4180, records ended by LF or CRLF) and TSV (tabs, backslash escapes),
// a header row of the column names first.
#pragma once

#include "cli/outputs/RowFormat.h"

namespace extraio {

class DelimitedFormat : public RowFormat {
 public:
  // csv: CSV, else TSV.
  constexpr explicit DelimitedFormat(bool csv) : csv(csv) {}

  void writeHeader(const RowLayout& layout, const QVector<QString>& names, OutputBuffer* out) const override;
  void writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const override;

 private:
  const bool csv;
};

}  // namespace extraio
