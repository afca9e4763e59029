// The table of output formats. A new format is one unit (a RowFormat or a TableOutput) in its
// own file and one line here.
#include "cli/outputs/OutputFormats.h"

#include <QFileInfo>
#include <QStringList>

#include "cli/outputs/DelimitedFormat.h"
#include "cli/outputs/GeoJsonFormat.h"
#include "cli/outputs/JsonFormat.h"
#include "cli/outputs/JsonlFormat.h"
#include "cli/outputs/ParquetOutput.h"
#include "cli/outputs/sqlite/SqliteOutput.h"

namespace extraio {

namespace {

const DelimitedFormat csvFormat(true);
const DelimitedFormat tsvFormat(false);
const JsonlFormat jsonlFormat;
const JsonFormat jsonFormat(false);
const JsonFormat indentedJsonFormat(true);
const GeoJsonFormat geoJsonFormat;

std::unique_ptr<TableOutput> makeSqlite(const TableOutputSettings& settings) {
  return std::unique_ptr<TableOutput>(new SqliteOutput(settings));
}

std::unique_ptr<TableOutput> makeParquet(const TableOutputSettings& settings) {
  return std::unique_ptr<TableOutput>(new ParquetOutput(settings));
}

struct FormatEntry {
  OutputFormat format;
  const char* name;
  const char* extensions[4];  // the file name extensions that name it (any case); null-ended
  bool everyCommand;
  bool geometry;
  const RowFormat* rows;                                               // a text format
  std::unique_ptr<TableOutput> (*tables)(const TableOutputSettings&);  // a table output
  // One output holds the rows of several inputs (a database: a table each), so that -o may name
  // it with several inputs; other formats write a file per input into a directory.
  bool holdsInputs = false;
  const RowFormat* indented = nullptr;  // the text format's indented form (--pretty), if any
};

const FormatEntry formats[] = {
    {OutputFormat::Csv, "csv", {"csv"}, true, false, &csvFormat, nullptr},
    {OutputFormat::Tsv, "tsv", {"tsv"}, true, false, &tsvFormat, nullptr},
    {OutputFormat::Jsonl, "jsonl", {"jsonl"}, true, false, &jsonlFormat, nullptr},
    {OutputFormat::Json, "json", {"json"}, true, false, &jsonFormat, nullptr, false, &indentedJsonFormat},
    {OutputFormat::Geojson, "geojson", {"geojson"}, false, true, &geoJsonFormat, nullptr},
    {OutputFormat::Sqlite, "sqlite", {"db", "sqlite", "sqlite3"}, false, false, nullptr, makeSqlite, true},
    // WriteAlteryx; several inputs of the same fields are appended into one file.
    {OutputFormat::Yxdb, "yxdb", {"yxdb"}, false, false, nullptr, nullptr, true},
    {OutputFormat::Parquet, "parquet", {"parquet"}, true, false, nullptr, makeParquet},
};

const FormatEntry& entry(OutputFormat format) {
  for (const FormatEntry& e : formats)
    if (e.format == format) return e;
  return formats[0];
}

}  // namespace

const char* formatName(OutputFormat format) { return entry(format).name; }

bool formatOfName(const QString& name, OutputFormat* format) {
  for (const FormatEntry& e : formats) {
    if (name == QLatin1String(e.name)) {
      *format = e.format;
      return true;
    }
  }
  return false;
}

bool formatOfFileName(const QString& name, OutputFormat* format) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  for (const FormatEntry& e : formats) {
    for (const char* const* extension = e.extensions; *extension; ++extension) {
      if (suffix == QLatin1String(*extension)) {
        *format = e.format;
        return true;
      }
    }
  }
  return false;
}

namespace {

QString listed(QStringList names) {
  const QString last = names.takeLast();
  return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

}  // namespace

QString formatNames(bool everyCommand) {
  QStringList names;
  for (const FormatEntry& e : formats)
    if (e.everyCommand || !everyCommand) names.append(QLatin1String(e.name));
  return listed(names);
}

QString formatExtensions(bool everyCommand) {
  QStringList names;
  for (const FormatEntry& e : formats)
    for (const char* const* extension = e.extensions; *extension && (e.everyCommand || !everyCommand); ++extension)
      names.append(QLatin1Char('.') + QLatin1String(*extension));
  return listed(names);
}

bool formatHoldsInputs(OutputFormat format) { return entry(format).holdsInputs; }

QString formatsHoldingInputs() {
  QStringList names;
  for (const FormatEntry& e : formats)
    if (e.holdsInputs) names.append(QLatin1String(e.name));
  return names.isEmpty() ? QString() : listed(names);
}

bool formatIndents(OutputFormat format) { return entry(format).indented != nullptr; }

const RowFormat* indentedRowFormat(OutputFormat format) {
  const FormatEntry& e = entry(format);
  return e.indented ? e.indented : e.rows;
}

bool formatForEveryCommand(OutputFormat format) { return entry(format).everyCommand; }

bool formatTakesGeometry(OutputFormat format) { return entry(format).geometry; }

bool formatPerFile(OutputFormat format) {
  const FormatEntry& e = entry(format);
  return e.tables && !e.holdsInputs;
}

const RowFormat* rowFormat(OutputFormat format) { return entry(format).rows; }

std::unique_ptr<TableOutput> makeTableOutput(OutputFormat format, const TableOutputSettings& settings) {
  const FormatEntry& e = entry(format);
  return e.tables ? e.tables(settings) : nullptr;
}

}  // namespace extraio
