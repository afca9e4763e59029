// JsonFormat: the array around the objects that JSON Lines' object writer writes.
#include "cli/outputs/JsonFormat.h"

#include "cli/outputs/CellText.h"
#include "cli/outputs/JsonlFormat.h"

namespace extraio {

using namespace cellText;

void JsonFormat::writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const {
  char* at = out->reserve(layout.rowRoom);
  // Whether a comma comes first depends on the row's place in the file alone.
  if (indented)
    at = firstRow ? copyText(at, "[\n  ", 4) : copyText(at, ",\n  ", 4);
  else
    at = firstRow ? copyText(at, "[", 1) : copyText(at, ",\n", 2);
  at = JsonlFormat::writeObject(layout, row, at, out);
  if (indented && layout.columnCount > 0) at = copyText(at, "\n  ", 3);
  *at++ = '}';
  out->commit(at);
}

void JsonFormat::finish(long long rows, OutputBuffer* out) const {
  if (rows == 0)
    out->append("[]\n", 3);
  else if (indented)
    out->append("\n]\n", 3);
  else
    out->append("]\n", 2);
}

}  // namespace extraio
