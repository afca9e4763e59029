// RowWriter: the per-row loops of the formats. Each cell reserves the most it can take,
// is written straight into the output buffer and committed; nothing is allocated per row.
#include "cli/outputs/RowWriter.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cli/outputs/Utf8Writer.h"
#include "host/NumberText.h"

namespace extraio {

namespace {

using numberText::writeUnsigned;

const size_t numberRoom = 48;  // "-Infinity" with JSON quotes, or any to_chars double

// The count of a text cell (code units + 1, 0 for missing) and the size of its prefix.
inline int textCount(const unsigned char* cell, int* prefix) {
  unsigned b = cell[0];
  if (b & 0x80) {
    *prefix = 1;
    return static_cast<int>(b & 0x7F);
  }
  unsigned count = b;
  for (int i = 1; i < 4; ++i) {
    b = cell[i];
    count |= (b & 0x7F) << (7 * i);
    if (b & 0x80) {
      *prefix = i + 1;
      return static_cast<int>(count);
    }
  }
  *prefix = 4;
  return static_cast<int>(count);
}

inline char* copyText(char* at, const char* text, size_t n) {
  memcpy(at, text, n);
  return at + n;
}

// A JSON key: copied in 16-byte moves, so that short keys cost no library call. The key texts are
// followed by 16 bytes of padding and the output has keyRoom bytes of slack reserved.
const size_t keyRoom = 16;
inline char* copyKey(char* at, const char* key, size_t n) {
  memcpy(at, key, 16);
  for (size_t done = 16; done < n; done += 16) memcpy(at + done, key + done, 16);
  return at + n;
}

// A number that is not missing: the shortest digits that read back to the same double, or the
// names of NaN and the infinities.
inline char* writeNumber(char* at, double d, bool json) {
  if (std::isnan(d)) return json ? copyText(at, "\"NaN\"", 5) : copyText(at, "NaN", 3);
  if (std::isinf(d)) {
    if (d > 0) return json ? copyText(at, "\"Infinity\"", 10) : copyText(at, "Infinity", 8);
    return json ? copyText(at, "\"-Infinity\"", 11) : copyText(at, "-Infinity", 9);
  }
  return numberText::writeFinite(at, d);
}

// A Float column's value: the double is the float widened exactly, so narrowing gives it back.
inline char* writeFloat(char* at, double d, bool json) {
  if (std::isnan(d) || std::isinf(d)) return writeNumber(at, d, json);
  return std::to_chars(at, at + numberRoom, static_cast<float>(d)).ptr;
}

// An exact integer's text as the reader writes it (an optional minus, then 1 to 19 digits, no
// leading zero), which JSON takes as a number as it stands.
inline bool isIntegerText(const unsigned char* units, int length) {
  if (length < 1 || length > 20) return false;
  int first = 0;
  if (units[0] == '-' && units[1] == 0) first = 1;
  if (first == length || length - first > 19) return false;
  for (int i = first; i < length; ++i) {
    const unsigned u = units[2 * i] | (units[2 * i + 1] << 8);
    if (u < '0' || u > '9' || (u == '0' && i == first && length - first > 1)) return false;
  }
  return true;
}

inline char* copyAsciiUnits(char* at, const unsigned char* units, int length) {
  for (int i = 0; i < length; ++i) at[i] = static_cast<char>(units[2 * i]);
  return at + length;
}

// Reads a number cell; false when it is missing.
inline bool readNumber(const unsigned char* cell, double* d) {
  uint64_t bits;
  memcpy(&bits, cell, 8);
  if (bits == ~static_cast<uint64_t>(0)) return false;
  memcpy(d, &bits, 8);
  return true;
}

// GeoJSON: the collection's start (the file's first row), each feature's start before its
// geometry, the collection's end.
const char collectionStart[] = "{\"type\":\"FeatureCollection\",\"features\":[";
const char featureStart[] = "\n{\"type\":\"Feature\",\"geometry\":";
const char propertiesKey[] = ",\"properties\":";
const char collectionEnd[] = "\n]}\n";

inline bool readKey(const unsigned char* cell, uint32_t* key) {
  memcpy(key, cell, 4);
  return *key != 0xFFFFFFFFu;
}

}  // namespace

const char* formatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "csv";
    case OutputFormat::Tsv:
      return "tsv";
    case OutputFormat::Jsonl:
      return "jsonl";
    case OutputFormat::Sqlite:
      return "sqlite";
    case OutputFormat::Geojson:
      return "geojson";
  }
  return "csv";
}

bool formatOfFileName(const QString& name, OutputFormat* format) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  for (OutputFormat f : {OutputFormat::Csv, OutputFormat::Tsv, OutputFormat::Jsonl, OutputFormat::Geojson}) {
    if (suffix == QLatin1String(formatName(f))) {
      *format = f;
      return true;
    }
  }
  if (suffix == "db" || suffix == "sqlite" || suffix == "sqlite3") {
    *format = OutputFormat::Sqlite;
    return true;
  }
  return false;
}

RowWriter::RowWriter(OutputBuffer* out, OutputFormat format, const WriterOptions& options)
    : out(out), format(format), selected(options.columns), geoJson(options.geoJson),
      geometryName(options.geometry), rowRoom(0), rowWidth(-1), columnCount(0),
      lineEnd{options.crlf ? '\r' : '\n', '\n'}, lineEndSize(options.crlf ? 2 : 1), headerDone(false),
      rowCount(0) {}

void RowWriter::continueAfter(long long rowsBefore) {
  if (rowsBefore <= 0) return;
  headerDone = true;
  rowCount = rowsBefore;
}

void RowWriter::takeColumns(const OneRow& row) {
  rowWidth = row.numberOfColumns;
  QVector<QString> all = row.getColNamesDeep();
  all.resize(rowWidth);
  sources.clear();
  if (selected.isEmpty()) {
    for (int i = 0; i < rowWidth; ++i) sources.push_back(i);
  } else {
    for (const QString& name : selected) {
      int index = all.indexOf(name);
      if (index < 0) {
        missingColumn = QString("--columns names '%1', which is not a column (the columns are: %2).")
                            .arg(name, QStringList(all.toList()).join(QStringLiteral(", ")));
        columnCount = 0;
        return;
      }
      sources.push_back(index);
    }
  }
  if (format == OutputFormat::Geojson) {
    if (takeGeometry(all)) return;
    // The geometry is no property.
    sources.erase(std::remove(sources.begin(), sources.end(), geometrySource), sources.end());
  }
  columnCount = static_cast<int>(sources.size());
  kinds.assign(static_cast<size_t>(columnCount), Text);
  QVector<QString> names(columnCount);
  for (int i = 0; i < columnCount; ++i) {
    MetaTypeColumn type = row.getMetaType(sources[i]).metaType;
    kinds[i] = type == MetaNumber ? Number : type == MetaKey ? Key : Text;
    names[i] = all[sources[i]];
  }
  if (fieldKinds && fieldKinds->fields.size() == static_cast<size_t>(rowWidth)) {
    for (int i = 0; i < columnCount; ++i) {
      const FieldType field = fieldKinds->fields[sources[i]].type;
      if (field == FieldType::Float && kinds[i] == Number) kinds[i] = FloatNumber;
      const bool json = format == OutputFormat::Jsonl || format == OutputFormat::Geojson;
      if (field == FieldType::Int64 && kinds[i] == Text && json) kinds[i] = ExactInteger;
      if (field == FieldType::SpatialObj && kinds[i] == Text && json && geoJson) kinds[i] = Geometry;
    }
  }
  if (format == OutputFormat::Jsonl || format == OutputFormat::Geojson) {
    QVector<QString> keys = uniqueKeys(names);
    keyBytes.clear();
    keyOffsets.assign(1, 0);
    std::vector<char> scratch;
    for (int i = 0; i < columnCount; ++i) {
      const QString& key = keys[i];
      scratch.resize(maxUtf8Bytes(key.size()) + 4);
      char* at = scratch.data();
      if (i > 0) *at++ = ',';
      *at++ = '"';
      at = writeUtf8Json(at, reinterpret_cast<const unsigned char*>(key.utf16()), key.size());
      *at++ = '"';
      *at++ = ':';
      keyBytes.append(scratch.data(), static_cast<size_t>(at - scratch.data()));
      keyOffsets.push_back(keyBytes.size());
    }
    keyBytes.append(keyRoom, '\0');
  }
  const size_t cellRoom = numberRoom + 1;  // a number with its separator, or "null"
  rowRoom = static_cast<size_t>(columnCount) * (cellRoom + keyRoom) + keyBytes.size() + 4 +
            sizeof featureStart + sizeof collectionStart;
  if (!headerDone) {
    headerDone = true;
    if (format == OutputFormat::Csv || format == OutputFormat::Tsv) writeHeader(names);
  }
}

// The geometry column of a GeoJSON file; true (with columnError or formatError set) when there is
// none. The field kinds tell the SpatialObj fields.
bool RowWriter::takeGeometry(const QVector<QString>& all) {
  QStringList spatial;
  int first = -1;
  geometrySource = -1;
  const bool known = fieldKinds && fieldKinds->fields.size() == static_cast<size_t>(rowWidth);
  for (int i = 0; known && i < rowWidth; ++i) {
    if (fieldKinds->fields[i].type != FieldType::SpatialObj) continue;
    if (first < 0) first = i;
    spatial.append(all[i]);
    if (geometrySource < 0 && !geometryName.isEmpty() && all[i] == geometryName) geometrySource = i;
  }
  if (geometryName.isEmpty()) geometrySource = first;
  if (geometrySource >= 0) return false;
  columnCount = 0;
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

void RowWriter::writeHeader(const QVector<QString>& names) {
  bool csv = format == OutputFormat::Csv;
  for (int i = 0; i < columnCount; ++i) {
    const QString& name = names[i];
    const unsigned char* units = reinterpret_cast<const unsigned char*>(name.utf16());
    char* at = out->reserve(maxUtf8Bytes(name.size()) + 4);
    if (i > 0) *at++ = csv ? ',' : '\t';
    if (!csv) {
      at = writeUtf8Tsv(at, units, name.size());
    } else if (name.size() > 0 && !csvNeedsQuotes(units, name.size())) {
      at = writeUtf8Plain(at, units, name.size());
    } else {
      *at++ = '"';
      at = writeUtf8CsvQuoted(at, units, name.size());
      *at++ = '"';
    }
    out->commit(at);
  }
  if (csv)
    out->append(lineEnd, lineEndSize);
  else
    out->append("\n", 1);
}

bool RowWriter::isMissing(const unsigned char* cell, Kind kind) {
  if (!cell) return true;
  double d;
  uint32_t key;
  int prefix;
  if (kind == Number || kind == FloatNumber) return !readNumber(cell, &d);
  if (kind == Key) return !readKey(cell, &key);
  return textCount(cell, &prefix) == 0;
}

void RowWriter::finish(const OneRow& row) {
  const bool geojson = format == OutputFormat::Geojson;
  if (!headerDone && missingColumn.isEmpty() && unfit.isEmpty() && (row.numberOfColumns > 0 || geojson))
    takeColumns(row);
  if (!geojson || !missingColumn.isEmpty() || !unfit.isEmpty()) return;
  if (rowCount == 0) out->append(collectionStart, sizeof collectionStart - 1);
  out->append(collectionEnd, sizeof collectionEnd - 1);
}

// One reservation covers every cell but the texts (rowRoom: the most a row takes without them);
// a text cell reserves its own bytes plus rowRoom again, so the cells after it still fit.
void RowWriter::writeRow(const OneRow& row) {
  // rowWidth is -1 until the columns are taken.
  if (row.numberOfColumns != rowWidth || !missingColumn.isEmpty() || !unfit.isEmpty()) {
    if (!missingColumn.isEmpty() || !unfit.isEmpty()) return;
    takeColumns(row);
    if (!missingColumn.isEmpty() || !unfit.isEmpty()) return;
  }
  unsigned char* const* cells = row.allCol;
  const int* source = sources.data();
  const int n = columnCount;
  const Kind* kind = kinds.data();
  const bool firstRow = rowCount == 0;
  ++rowCount;
  char* at = out->reserve(rowRoom);

  const bool geojson = format == OutputFormat::Geojson;
  if (format == OutputFormat::Jsonl || geojson) {
    const char* keys = keyBytes.data();
    const size_t* offsets = keyOffsets.data();
    if (geojson) {
      // Whether a comma comes first depends on the row's place in the file alone.
      at = firstRow ? copyText(at, collectionStart, sizeof collectionStart - 1) : copyText(at, ",", 1);
      at = copyText(at, featureStart, sizeof featureStart - 1);
      const unsigned char* cell = cells[geometrySource];
      int prefix = 0;
      const int count = cell ? textCount(cell, &prefix) : 0;
      if (count == 0) {
        at = copyText(at, "null", 4);
      } else {
        out->commit(at);
        at = out->reserve(maxUtf8Bytes(count - 1) + rowRoom);
        at = writeUtf8Plain(at, cell + prefix, count - 1);
      }
      at = copyText(at, propertiesKey, sizeof propertiesKey - 1);
    }
    *at++ = '{';
    for (int i = 0; i < n; ++i) {
      const unsigned char* cell = cells[source[i]];
      size_t keyLength = offsets[i + 1] - offsets[i];
      if (!cell) {
        at = copyKey(at, keys + offsets[i], keyLength);
        at = copyText(at, "null", 4);
      } else if (kind[i] == Number) {
        at = copyKey(at, keys + offsets[i], keyLength);
        double d;
        at = readNumber(cell, &d) ? writeNumber(at, d, true) : copyText(at, "null", 4);
      } else if (kind[i] == Key) {
        at = copyKey(at, keys + offsets[i], keyLength);
        uint32_t key;
        at = readKey(cell, &key) ? writeUnsigned(at, key) : copyText(at, "null", 4);
      } else if (kind[i] == FloatNumber) {
        at = copyKey(at, keys + offsets[i], keyLength);
        double d;
        at = readNumber(cell, &d) ? writeFloat(at, d, true) : copyText(at, "null", 4);
      } else {
        int prefix;
        int count = textCount(cell, &prefix);
        if (count == 0) {
          at = copyKey(at, keys + offsets[i], keyLength);
          at = copyText(at, "null", 4);
        } else if (kind[i] == ExactInteger && isIntegerText(cell + prefix, count - 1)) {
          // At most 20 characters: within rowRoom's share of the cell.
          at = copyKey(at, keys + offsets[i], keyLength);
          at = copyAsciiUnits(at, cell + prefix, count - 1);
        } else if (kind[i] == Geometry) {
          out->commit(at);
          at = out->reserve(maxUtf8Bytes(count - 1) + rowRoom);
          at = copyKey(at, keys + offsets[i], keyLength);
          at = writeUtf8Plain(at, cell + prefix, count - 1);
        } else {
          out->commit(at);
          at = out->reserve(maxUtf8Bytes(count - 1) + rowRoom);
          at = copyKey(at, keys + offsets[i], keyLength);
          *at++ = '"';
          at = writeUtf8Json(at, cell + prefix, count - 1);
          *at++ = '"';
        }
      }
    }
    if (geojson) {
      at[0] = '}';
      at[1] = '}';
      out->commit(at + 2);
      return;
    }
    at[0] = '}';
    at[1] = '\n';
    out->commit(at + 2);
    return;
  }

  const bool csv = format == OutputFormat::Csv;
  if (csv && n == 1 && isMissing(cells[source[0]], kind[0])) {
    at[0] = '"';
    at[1] = '"';
    memcpy(at + 2, lineEnd, 2);
    out->commit(at + 2 + lineEndSize);
    return;
  }
  const char separator = csv ? ',' : '\t';
  for (int i = 0; i < n; ++i) {
    const unsigned char* cell = cells[source[i]];
    if (i > 0) *at++ = separator;
    if (!cell) continue;
    if (kind[i] == Number) {
      double d;
      if (readNumber(cell, &d)) at = writeNumber(at, d, false);
    } else if (kind[i] == Key) {
      uint32_t key;
      if (readKey(cell, &key)) at = writeUnsigned(at, key);
    } else if (kind[i] == FloatNumber) {
      double d;
      if (readNumber(cell, &d)) at = writeFloat(at, d, false);
    } else {
      int prefix;
      int count = textCount(cell, &prefix);
      if (count == 1) {
        at[0] = '"';
        at[1] = '"';
        at += 2;
      } else if (count > 1) {
        const unsigned char* units = cell + prefix;
        int length = count - 1;
        out->commit(at);
        at = out->reserve(maxUtf8Bytes(length) + rowRoom);
        at = csv ? writeUtf8CsvField(at, units, length) : writeUtf8Tsv(at, units, length);
      }
    }
  }
  if (csv) {
    memcpy(at, lineEnd, 2);
    out->commit(at + lineEndSize);
  } else {
    at[0] = '\n';
    out->commit(at + 1);
  }
}

}  // namespace extraio
