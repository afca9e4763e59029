// ParquetFileTarget: the file's start (columns, geometry columns, writer), each cell as a typed
// value, the warnings of values written as null, the metadata and the file's end.
#include "cli/outputs/ParquetFileTarget.h"

#include <QStringList>
#include <cmath>

#include "cli/outputs/CellText.h"
#include "cli/outputs/Utf8Writer.h"
#include "cli/outputs/parquet/DecimalText.h"
#include "cli/outputs/parquet/GeoJsonWkb.h"
#include "cli/outputs/parquet/ValueText.h"
#include "cli/process/Messages.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

const char recordInfoKey[] = "extraio:RecordInfo";
const size_t warningTextLimit = 60;  // bytes of a value quoted in a warning

inline int hexValue(unsigned c) {
  if (c - '0' <= 9) return static_cast<int>(c - '0');
  if (c - 'A' <= 5) return static_cast<int>(c - 'A' + 10);
  if (c - 'a' <= 5) return static_cast<int>(c - 'a' + 10);
  return -1;
}

// "0x" and pairs of hex digits (the reader's text of a Blob) as the bytes; false for other text.
bool hexBytes(std::string_view text, std::string& bytes) {
  const size_t n = text.size();
  if (n < 2 || n % 2 != 0 || text[0] != '0' || text[1] != 'x') return false;
  bytes.resize((n - 2) / 2);
  for (size_t i = 2, k = 0; i < n; i += 2, ++k) {
    const int high = hexValue(static_cast<unsigned char>(text[i])), low = hexValue(static_cast<unsigned char>(text[i + 1]));
    if (high < 0 || low < 0) return false;
    bytes[k] = static_cast<char>(high * 16 + low);
  }
  return true;
}

// A number cell's double as an integer of the column, when it is a whole number in int64's range.
inline bool wholeNumber(double d, int64_t* value) {
  if (!(d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  *value = static_cast<int64_t>(d);
  return true;
}

}  // namespace

ParquetFileTarget::ParquetFileTarget(ParquetTargetSettings settings) : settings(std::move(settings)) {}

bool ParquetFileTarget::report(const QString& text) {
  printMessage(settings.messageName.isEmpty() ? text : settings.messageName + ": " + text);
  return true;
}

// The WKB columns in GeoParquet's metadata, the primary one (--geometry, else the first) first.
bool ParquetFileTarget::planGeometry() {
  geoIndex.assign(columns.size(), -1);
  QStringList wkbNames;
  int primary = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].form != ParquetForm::Wkb) continue;
    const QString name = QString::fromStdString(columns[c].spec.name);
    wkbNames.append(name);
    if (primary < 0 && (settings.geometry.isEmpty() || name == settings.geometry)) primary = static_cast<int>(c);
  }
  if (!settings.geometry.isEmpty() && primary < 0) {
    if (wkbNames.isEmpty())
      return report(QString("--geometry names '%1', but no SpatialObj field is written as WKB here%2")
                        .arg(settings.geometry, settings.geoJson ? " (--geojson writes them as text)" : ""));
    return report(QString("--geometry names '%1', which is not a SpatialObj field (the SpatialObj fields are: %2)")
                      .arg(settings.geometry, wkbNames.join(QStringLiteral(", "))));
  }
  if (primary < 0) return false;
  int next = 0;
  geo.addColumn(columns[static_cast<size_t>(primary)].spec.name);
  geoIndex[static_cast<size_t>(primary)] = next++;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].form != ParquetForm::Wkb || static_cast<int>(c) == primary) continue;
    geo.addColumn(columns[c].spec.name);
    geoIndex[c] = next++;
  }
  return false;
}

bool ParquetFileTarget::start(const OneRow& row) {
  started = true;
  columns = parquetColumns(row, kinds, settings.geoJson);
  if (columns.empty()) return report(QString("no columns to write to '%1' (a Parquet file needs one)").arg(settings.path));
  if (planGeometry()) return true;
  warned.assign(columns.size(), 0);
  if (out.open(settings.path)) return report(out.error());
  std::vector<parquet::ColumnSpec> specs;
  for (const ParquetColumn& c : columns) specs.push_back(c.spec);
  writer.reset(new parquet::ParquetWriter(settings.writer));
  if (!writer->begin(out.file(), specs)) {
    report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
    writer.reset();
    out.close(false);
    return true;
  }
  return false;
}

void ParquetFileTarget::putNullWarning(int column, std::string_view text, const std::string& fault) {
  writer->appendNull(column);
  if (warned[static_cast<size_t>(column)]) return;
  warned[static_cast<size_t>(column)] = 1;
  QString shown = QString::fromUtf8(text.data(), static_cast<int>(std::min(text.size(), warningTextLimit)));
  if (text.size() > warningTextLimit) shown += QStringLiteral("...");
  report(QString("column '%1', record %2: '%3' %4; written as null (and so is any later such value of this column)")
             .arg(QString::fromStdString(columns[static_cast<size_t>(column)].spec.name))
             .arg(record)
             .arg(shown, QString::fromStdString(fault)));
}

void ParquetFileTarget::putText(int c, const unsigned char* units, int count) {
  parquet::ParquetWriter& w = *writer;
  // The room only grows: a resize would fill it first.
  if (utf8Room.size() < maxUtf8Bytes(count)) utf8Room.resize(maxUtf8Bytes(count));
  const char* text = utf8Room.data();
  const size_t n = static_cast<size_t>(writeUtf8Plain(utf8Room.data(), units, count) - text);
  const std::string_view utf8(text, n);
  switch (columns[static_cast<size_t>(c)].form) {
    case ParquetForm::Int64Text: {
      int64_t v;
      if (parquet::parseInt64(text, n, &v)) return void(w.appendInt64(c, v));
      return putNullWarning(c, utf8, "is not a 64-bit whole number");
    }
    case ParquetForm::DecimalText: {
      const parquet::ColumnSpec& spec = columns[static_cast<size_t>(c)].spec;
      __int128 unscaled;
      const parquet::DecimalResult result = parquet::parseDecimal(text, n, spec.precision, spec.scale, &unscaled);
      if (result == parquet::DecimalResult::Ok) return void(w.appendUnscaled(c, unscaled));
      return putNullWarning(c, utf8, parquet::decimalFault(result));
    }
    case ParquetForm::Date: {
      int32_t days;
      if (parquet::parseDate(text, n, &days)) return void(w.appendInteger(c, days));
      return putNullWarning(c, utf8, "is not a valid date");
    }
    case ParquetForm::Time: {
      int32_t millis;
      if (parquet::parseTime(text, n, &millis)) return void(w.appendInteger(c, millis));
      return putNullWarning(c, utf8, "is not a valid time");
    }
    case ParquetForm::DateTime: {
      int64_t micros;
      if (parquet::parseDateTime(text, n, &micros)) return void(w.appendInteger(c, micros));
      return putNullWarning(c, utf8, "is not a valid date and time");
    }
    case ParquetForm::Hex:
      if (n == 0) return void(w.appendBytes(c, text, 0));
      if (hexBytes(utf8, bytes) && w.appendBytes(c, bytes.data(), bytes.size())) return;
      return putNullWarning(c, utf8, w.error().empty() ? "is not the hexadecimal text of bytes" : w.error());
    case ParquetForm::Wkb: {
      bytes.clear();
      std::string typeName, error;
      if (!parquet::geoJsonToWkb(text, n, bytes, &typeName, &error)) return putNullWarning(c, utf8, "is no geometry: " + error);
      if (!w.appendBytes(c, bytes.data(), bytes.size())) return putNullWarning(c, utf8, w.error());
      return geo.noteType(static_cast<size_t>(geoIndex[static_cast<size_t>(c)]), typeName);
    }
    default:
      if (!w.appendBytes(c, text, n)) putNullWarning(c, std::string_view(), w.error());
      return;
  }
}

void ParquetFileTarget::putCell(int c, const unsigned char* cell) {
  parquet::ParquetWriter& w = *writer;
  if (!cell) return void(w.appendNull(c));
  const ParquetForm form = columns[static_cast<size_t>(c)].form;
  if (form == ParquetForm::Key || form == ParquetForm::KeyBool) {
    uint32_t key;
    if (!cellText::readKey(cell, &key)) return void(w.appendNull(c));
    if (form == ParquetForm::KeyBool) return void(w.appendBool(c, key != 0));
    if (w.appendInteger(c, key)) return;
    return putNullWarning(c, std::to_string(key), "does not fit the column's type");
  }
  if (form == ParquetForm::Bool || form == ParquetForm::Integer || form == ParquetForm::Float ||
      form == ParquetForm::Double) {
    double d;
    if (!cellText::readNumber(cell, &d)) return void(w.appendNull(c));
    if (form == ParquetForm::Bool) return void(w.appendBool(c, d != 0));
    if (form != ParquetForm::Integer) return void(w.appendDouble(c, d));
    int64_t v;
    if (wholeNumber(d, &v) && w.appendInteger(c, v)) return;
    return putNullWarning(c, QString::number(d, 'g', 17).toStdString(), "does not fit the column's type");
  }
  int prefix = 0;
  const int count = cellText::textCount(cell, &prefix);
  if (count == 0) return void(w.appendNull(c));
  putText(c, cell + prefix, count - 1);
}

bool ParquetFileTarget::takeRow(const OneRow& row) {
  if (!started && start(row)) broken = true;
  if (broken) return true;
  ++record;
  const int n = static_cast<int>(columns.size());
  for (int c = 0; c < n; ++c) putCell(c, c < row.numberOfColumns ? row.allCol[c] : nullptr);
  if (writer->endRow()) return false;
  broken = true;
  report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
  return true;
}

bool ParquetFileTarget::finish(bool runFailed, const OneRow& outputRow) {
  if (!started) {
    if (runFailed) return false;  // nothing was written, nothing is left
    if (start(outputRow)) broken = true;
  }
  if (broken || !writer) {
    writer.reset();
    out.close(false);
    return true;
  }
  const bool keep = !runFailed || record > 0;
  if (keep) {
    if (!geo.empty()) writer->addKeyValue("geo", geo.json());
    if (kinds) writer->addKeyValue(recordInfoKey, recordInfoXml(*kinds));
    if (!writer->finish()) {
      report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
      writer.reset();
      out.close(false);
      return true;
    }
  }
  writer.reset();
  if (out.close(keep)) return report(out.error());
  return false;
}

}  // namespace extraio
