// RowWriter: the columns taken from the rows (selected, their kinds, their JSON keys), the rows
// counted and handed to the format.
#include "cli/outputs/RowWriter.h"

#include <algorithm>
#include <cstring>

#include "cli/outputs/CellText.h"
#include "cli/outputs/Utf8Writer.h"

namespace extraio {

namespace {

// The writer calls through this pointer without checking it, so a lookup that yields null is
// replaced by the CSV format here.
const RowFormat* textFormat(OutputFormat format, bool indented) {
  const RowFormat* unit = indented ? indentedRowFormat(format) : rowFormat(format);
  return unit ? unit : rowFormat(OutputFormat::Csv);  // a table output writes no rows here
}

}  // namespace

RowWriter::RowWriter(OutputBuffer* out, OutputFormat format, const WriterOptions& options)
    : out(out), format(textFormat(format, options.pretty)), selected(options.columns), geoJson(options.geoJson),
      blankBlobs(options.blankBlobs), blankSpatial(options.blankSpatial),
      geometryName(options.geometry), rowWidth(-1), headerDone(false), rowCount(0) {
  // Only the first byte is chosen, as the second is '\n' from the layout's default: with crlf the
  // two bytes \r\n are used, otherwise the single byte \n.
  layout.lineEnd[0] = options.crlf ? '\r' : '\n';
  layout.lineEndSize = options.crlf ? 2 : 1;
}

// For output that already holds rowsBefore rows: the header is not written again, the next row is
// not flagged as the file's first, and finish passes the format the total. The columns are still
// taken from the next row, since rowWidth is left alone. Zero or less changes nothing.
void RowWriter::continueAfter(long long rowsBefore) {
  if (rowsBefore <= 0) return;
  headerDone = true;
  rowCount = rowsBefore;
}

// Runs for the first row and again whenever the row width changes. The steps build on each other:
// sources first, then the geometry taken out of them, then names, kinds and keys by written
// column, and last the room and the header. On failure an error text is set, which makes writeRow
// and finish write nothing more.
void RowWriter::takeColumns(const OneRow& row) {
  rowWidth = row.numberOfColumns;
  QVector<QString> all = row.getColNamesDeep();
  // One name per cell, so that an index below rowWidth is valid in both; names that are lacking
  // become empty strings.
  all.resize(rowWidth);
  std::vector<int>& sources = layout.sources;
  sources.clear();
  if (selected.isEmpty()) {
    for (int i = 0; i < rowWidth; ++i) sources.push_back(i);
  } else {
    // The selection's order is the output order, and a name given twice yields two written
    // columns. Where several columns share a name, the first is taken.
    for (const QString& name : selected) {
      int index = all.indexOf(name);
      if (index < 0) {
        missingColumn = missingColumnText(name, all);
        layout.columnCount = 0;
        return;
      }
      sources.push_back(index);
    }
  }
  if (format->takesGeometry()) {
    if (takeGeometry(all)) return;
    // The geometry is no property.
    sources.erase(std::remove(sources.begin(), sources.end(), layout.geometrySource), sources.end());
  }
  layout.columnCount = static_cast<int>(sources.size());
  QVector<QString> names(layout.columnCount);
  for (int i = 0; i < layout.columnCount; ++i) names[i] = all[sources[i]];
  takeKinds(row);
  takeKeys(names);
  const size_t cellRoom = cellText::numberRoom + 1;  // a number with its separator, or "null"
  // Needs the finished keyBytes, so it must follow takeKeys; formats without JSON keys add nothing
  // for them.
  layout.rowRoom = static_cast<size_t>(layout.columnCount) * (cellRoom + cellText::keyRoom) + layout.keyBytes.size() +
                   rowSlack;
  if (!headerDone) {
    headerDone = true;
    format->writeHeader(layout, names, out);
  }
}

// Each written column's kind: by its meta type, then by the file's field kinds when they are known.
void RowWriter::takeKinds(const OneRow& row) {
  const int n = layout.columnCount;
  std::vector<RowLayout::Kind>& kinds = layout.kinds;
  kinds.assign(static_cast<size_t>(n), RowLayout::Text);
  for (int i = 0; i < n; ++i) {
    MetaTypeColumn type = row.getMetaType(layout.sources[i]).metaType;
    kinds[i] = type == MetaNumber ? RowLayout::Number : type == MetaKey ? RowLayout::Key : RowLayout::Text;
  }
  // Field kinds are matched to cells by position, so they are used only when there are as many
  // fields as cells; otherwise the meta types alone decide.
  if (!fieldKinds || fieldKinds->fields.size() != static_cast<size_t>(rowWidth)) return;
  const bool json = format->json();
  for (int i = 0; i < n; ++i) {
    const FieldType field = fieldKinds->fields[layout.sources[i]].type;
    // Each refinement also checks the kind from the meta type, because that tells how the cell's
    // bytes are laid out: an Int64 field that arrives as a number cell stays Number.
    if (field == FieldType::Float && kinds[i] == RowLayout::Number) kinds[i] = RowLayout::FloatNumber;
    if (field == FieldType::Int64 && kinds[i] == RowLayout::Text) kinds[i] = RowLayout::ExactInteger;
    if (field == FieldType::FixedDecimal && kinds[i] == RowLayout::Text && json) kinds[i] = RowLayout::ExactDecimal;
    if (field == FieldType::SpatialObj && kinds[i] == RowLayout::Text && json && geoJson)
      kinds[i] = RowLayout::Geometry;
    // Tested last, so it overrides the kinds set above, Geometry included.
    if ((field == FieldType::Blob && blankBlobs) || (field == FieldType::SpatialObj && blankSpatial))
      kinds[i] = RowLayout::Blank;
  }
}

// JSON formats: every column's ,"key": one after another, followed by the padding copyKey reads.
void RowWriter::takeKeys(const QVector<QString>& names) {
  if (!format->json()) return;
  QVector<QString> keys = uniqueKeys(names);
  layout.keyBytes.clear();
  // Key i lies between offsets i and i + 1. With an empty lead and tail, columns a and b give "a":
  // (4 bytes) and ,"b": (5 bytes), hence the offsets 0, 4, 9.
  layout.keyOffsets.assign(1, 0);
  std::vector<char> scratch;
  const char* lead = format->keyLead();
  const char* tail = format->keyTail();
  const size_t leadSize = strlen(lead), tailSize = strlen(tail);
  for (int i = 0; i < layout.columnCount; ++i) {
    const QString& key = keys[i];
    // The 4 covers the comma, the two quotes and the colon.
    scratch.resize(maxUtf8Bytes(key.size()) + 4 + leadSize + tailSize);
    char* at = scratch.data();
    if (i > 0) *at++ = ',';
    at = cellText::copyText(at, lead, leadSize);
    *at++ = '"';
    at = writeUtf8Json(at, reinterpret_cast<const unsigned char*>(key.utf16()), key.size());
    *at++ = '"';
    *at++ = ':';
    at = cellText::copyText(at, tail, tailSize);
    layout.keyBytes.append(scratch.data(), static_cast<size_t>(at - scratch.data()));
    layout.keyOffsets.push_back(layout.keyBytes.size());
  }
  // Added after the last offset is stored, so the padding belongs to no key.
  layout.keyBytes.append(cellText::keyRoom, '\0');
}

QString missingColumnText(const QString& name, const QVector<QString>& columns) {
  // Passing both texts in one arg call fills the places in a single pass, so a column name that
  // itself contains %2 is left as it is.
  return QString("--columns names '%1', which is not a column (the columns are: %2).")
      .arg(name, QStringList(columns.toList()).join(QStringLiteral(", ")));
}

// The geometry column of a GeoJSON file; true (with columnError or formatError set) when there is
// none. The field kinds tell the SpatialObj fields.
bool RowWriter::takeGeometry(const QVector<QString>& all) {
  QStringList spatial;
  int first = -1;
  int& geometrySource = layout.geometrySource;
  geometrySource = -1;
  // Without matching field kinds the loop is skipped, no geometry is found and the call fails.
  const bool known = fieldKinds && fieldKinds->fields.size() == static_cast<size_t>(rowWidth);
  for (int i = 0; known && i < rowWidth; ++i) {
    if (fieldKinds->fields[i].type != FieldType::SpatialObj) continue;
    if (first < 0) first = i;
    spatial.append(all[i]);
    if (geometrySource < 0 && !geometryName.isEmpty() && all[i] == geometryName) geometrySource = i;
  }
  if (geometryName.isEmpty()) geometrySource = first;
  if (geometrySource >= 0) return false;
  layout.columnCount = 0;
  // A geometry name that cannot be met goes to missingColumn; the lack of a SpatialObj field when
  // no name was given goes to unfit. Either one stops the output.
  if (!geometryName.isEmpty() && first >= 0) {
    missingColumn = QString("--geometry names '%1', which is not a SpatialObj field (the SpatialObj fields are: %2).")
                        .arg(geometryName, spatial.join(QStringLiteral(", ")));
  } else if (!geometryName.isEmpty()) {
    missingColumn = QString("--geometry names '%1', but there is no SpatialObj field (the fields are: %2).")
                        .arg(geometryName, QStringList(all.toList()).join(QStringLiteral(", ")));
  } else {
    unfit = QString("no SpatialObj field to take the geometries from (the fields are: %1)")
                .arg(QStringList(all.toList()).join(QStringLiteral(", ")));
  }
  return true;
}

void RowWriter::finish(const OneRow& row) {
  // A run without rows still gets its header, from the columns of the row passed in. A row of no
  // columns is skipped, except for formats that take a geometry, where takeColumns then reports
  // that there is none.
  const bool geometry = format->takesGeometry();
  if (!headerDone && missingColumn.isEmpty() && unfit.isEmpty() && (row.numberOfColumns > 0 || geometry))
    takeColumns(row);
  if (!missingColumn.isEmpty() || !unfit.isEmpty()) return;
  format->finish(rowCount, out);
}

void RowWriter::writeRow(const OneRow& row) {
  // rowWidth is -1 until the columns are taken.
  if (row.numberOfColumns != rowWidth || !missingColumn.isEmpty() || !unfit.isEmpty()) {
    // Once an error is set, later rows are dropped and not counted.
    if (!missingColumn.isEmpty() || !unfit.isEmpty()) return;
    takeColumns(row);
    if (!missingColumn.isEmpty() || !unfit.isEmpty()) return;
  }
  // Read before the count goes up; after continueAfter(5) the count is 5, so the next row is not
  // the first.
  const bool firstRow = rowCount == 0;
  ++rowCount;
  format->writeRow(layout, row, firstRow, out);
}

}  // namespace extraio
