// The output formats and the one place where they are chosen: each format's name (the --format
// value, and the extension of the files it writes), the file name extensions that name it, and
// the unit that writes it, a RowFormat for a text format (written by a RowWriter) or a
// TableOutput for one that holds a table per input (in one file, or in a file per input).
#pragma once

#include <QString>
#include <memory>

#include "cli/outputs/TableOutput.h"

namespace extraio {

class RowFormat;

// Yxdb is written by the module's WriteAlteryx (no unit here): `extraio yxdb --format yxdb` and
// `extraio write`.
enum class OutputFormat { Csv, Tsv, Jsonl, Geojson, Sqlite, Yxdb, Json, Parquet };

// "csv", "tsv", "jsonl", "json", "geojson", "sqlite", "yxdb" and "parquet": the --format values (and
// the text formats' file name extensions).
const char* formatName(OutputFormat format);
// The format of that --format name; false for any other name.
bool formatOfName(const QString& name, OutputFormat* format);
// The format that a file name's extension names (.csv, .tsv, .jsonl, .json, .geojson; .db, .sqlite,
// .sqlite3; .yxdb; .parquet; any case); false for any other name.
bool formatOfFileName(const QString& name, OutputFormat* format);
// The --format names that every subcommand takes (everyCommand) or all of them, in table order,
// as a usage error lists them: "csv, tsv or jsonl".
QString formatNames(bool everyCommand);
// The file name extensions that name those formats, in table order: ".csv, .tsv or .jsonl".
QString formatExtensions(bool everyCommand);

// Every subcommand writes it (else yxdb only: it needs the field kinds, or it is a table output).
bool formatForEveryCommand(OutputFormat format);
// The format takes one column as the row's geometry (GeoJSON).
bool formatTakesGeometry(OutputFormat format);
// A table output that writes one file per input (Parquet), named as the text formats' files are.
bool formatPerFile(OutputFormat format);

// One output of the format holds several inputs (-o names it, not a directory, for several).
bool formatHoldsInputs(OutputFormat format);
// The names of those formats, as a usage error lists them ("sqlite").
QString formatsHoldingInputs();

// The text format's unit; null for a table output.
const RowFormat* rowFormat(OutputFormat format);
// The text format has an indented form (--pretty).
bool formatIndents(OutputFormat format);
// Its indented form (--pretty), or the unit itself when it has none.
const RowFormat* indentedRowFormat(OutputFormat format);
// A table output of the format (null for a text format).
std::unique_ptr<TableOutput> makeTableOutput(OutputFormat format, const TableOutputSettings& settings);

}  // namespace extraio
