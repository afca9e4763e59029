// extraio write INPUT... -o OUT.yxdb: the rows of CSV or JSON Lines files written into a .yxdb
// file by the module's WriteAlteryx, the fields from --fields, --field or --infer (or the
// action's own choice from the columns).
#include <QFileInfo>
#include <memory>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"
#include "cli/commands/WriteSupport.h"
#include "cli/inputs/CsvRowSource.h"
#include "cli/inputs/JsonlRowSource.h"
#include "cli/module/FieldInference.h"
#include "cli/module/FieldList.h"
#include "cli/module/ModuleHost.h"
#include "cli/process/Messages.h"
#include "host/CellReader.h"

namespace extraio {

namespace {

// Reads CSV or JSON Lines inputs as rows and passes them to writeYxdb with a description of the
// fields. Control runs down writeCommand: options go into a WriteRequest, names and files are
// checked, the fields are planned, the module is loaded, and one row source over the inputs feeds
// the write. Helpers with a status pointer return true when the command is over, with the exit
// status stored. The order matters, since --infer replaces "-" in the input list by a temporary
// file that the later write reads.
enum class InputKind { Csv, Jsonl };

// What the options ask for.
struct WriteRequest {
  QStringList inputs;
  InputKind kind = InputKind::Csv;
  QString fieldsFile;
  QStringList fieldOptions;
  bool infer = false;
  std::vector<FieldKind> fields;  // the fields to write; empty: the action's choice
  bool hasFields = false;
  // Owned by the request so that it outlives inferFields: the write opens its path again.
  std::unique_ptr<SpooledInput> spool;  // standard input, kept for the second pass of --infer
};

void addWriteOptions(Command* command) {
  command->add({"fields"}, "FILE");
  command->add({"field"}, "NAME:TYPE[:SIZE[:SCALE]]");
  command->add({"infer"});
  command->add({"input-format"}, "csv|jsonl");
}

bool jsonlName(const QString& name) {
  // suffix() takes what follows the last dot, so "a.b.JSONL" gives "jsonl".
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix == QLatin1String("jsonl") || suffix == QLatin1String("ndjson") || suffix == QLatin1String("json");
}

bool readWriteSettings(const Command& command, WriteRequest* request, int* status) {
  const QCommandLineParser& parser = command.parser;
  request->inputs = parser.positionalArguments();
  request->fieldsFile = parser.value("fields");
  request->fieldOptions = parser.values("field");
  request->infer = parser.isSet("infer");
  // Counts the ways used, not the fields: --field given five times adds 1, and --field together
  // with --infer makes 2, which is refused.
  const int typeOptions = (parser.isSet("fields") ? 1 : 0) + (request->fieldOptions.isEmpty() ? 0 : 1) + (request->infer ? 1 : 0);
  const char* error = nullptr;
  if (request->inputs.isEmpty()) error = "Missing INPUT.";
  else if (typeOptions > 1) error = "Give the fields one way: --fields, --field or --infer.";
  else if (!command.common.writer.columns.isEmpty()) error = "--columns is for the outputs of rows; --field chooses what is written.";
  if (error) {
    *status = usageError("write", error);
    return true;
  }
  if (parser.isSet("input-format")) {
    const QString f = parser.value("input-format");
    if (f != QLatin1String("csv") && f != QLatin1String("jsonl")) {
      *status = usageError("write", QString("--input-format must be csv or jsonl, not '%1'.").arg(f));
      return true;
    }
    request->kind = f == QLatin1String("jsonl") ? InputKind::Jsonl : InputKind::Csv;
    return false;
  }
  // Without --input-format the names tell; standard input is CSV.
  const bool first = jsonlName(request->inputs[0]);
  for (const QString& input : request->inputs) {
    if (input != QLatin1String("-") && jsonlName(input) != first) {
      *status = usageError("write", "The INPUTs are CSV and JSONL files: write them in two runs, or name one with --input-format.");
      return true;
    }
  }
  request->kind = first ? InputKind::Jsonl : InputKind::Csv;
  return false;
}

// The text of a column of the --fields file's row; a null text when missing or not there.
QString cellOf(const OneRow& row, int column) {
  // -1 marks a column that the header does not have.
  if (column < 0) return QString();
  const CellValue v = readCell(row.allCol[column], row.getMetaType(column));
  // Null and empty differ for the caller: an empty text in the cell becomes a non-null "", so
  // fieldOfRow still sees a source or description as given.
  return v.kind == CellKind::Text ? (cellText(v).isNull() ? QStringLiteral("") : cellText(v)) : QString();
}

// One row of the --fields file as a field; *error when it is none.
bool fieldOfRow(const OneRow& row, const int* columns, FieldKind* f, QString* error) {
  f->name = cellOf(row, columns[0]);
  const QString type = cellOf(row, columns[1]);
  f->type = fieldTypeFromName(type);
  if (f->name.isEmpty() || f->type == FieldType::Unrecognized) {
    *error = f->name.isEmpty() ? QStringLiteral("a field without a name") : QString("the type '%1' of '%2' is none of "
             "the 17 types (Bool ... SpatialObj)").arg(type, f->name);
    return false;
  }
  const QString size = cellOf(row, columns[2]), scale = cellOf(row, columns[3]);
  // Starts true so that a row with neither size nor scale passes.
  bool ok = true;
  // An empty cell leaves hasSize as it was. "10.5" or a number beyond 64 bits makes ok false,
  // which skips the scale and ends in the error below.
  if (!size.isEmpty()) f->size = size.toLongLong(&ok), f->hasSize = ok;
  if (ok && !scale.isEmpty()) f->scale = scale.toLongLong(&ok), f->hasScale = ok;
  if (!ok) {
    *error = QString("the size or scale of '%1' is no whole number").arg(f->name);
    return false;
  }
  f->source = cellOf(row, columns[4]);
  f->hasSource = !f->source.isNull();
  f->description = cellOf(row, columns[5]);
  f->hasDescription = !f->description.isNull();
  return true;
}

// The fields of a --fields file (the CSV of `extraio yxdb --schema`). True when it cannot be read.
bool readFieldsFile(const QString& path, std::vector<FieldKind>* fields, int* status) {
  CsvRowSource csv(QStringList{path});
  *status = 1;
  // The status is 1 from here on for a file that cannot be read; the usage errors below overwrite
  // it.
  if (refusedInput(path)) return true;
  if (csv.start()) {
    printMessage(csv.error());
    return true;
  }
  const char* names[] = {"Name", "Type", "Size", "Scale", "Source", "Description"};
  int columns[6];
  // Columns are found by exact name, so their order is free and additional ones are ignored.
  for (int i = 0; i < 6; ++i) columns[i] = csv.header().indexOf(QLatin1String(names[i]));
  if (columns[0] < 0 || columns[1] < 0) {
    *status = usageError("write", QString("--fields: '%1' needs the columns Name and Type (as extraio yxdb --schema writes).").arg(path));
    return true;
  }
  // A null row ends the loop both at the end of the file and on a failure; failed() tells them
  // apart afterwards.
  while (const OneRow* row = csv.nextRow()) {
    FieldKind f;
    QString error;
    // Rows are numbered from 1 without the header: with two fields stored, the bad row is reported
    // as row 3.
    if (!fieldOfRow(*row, columns, &f, &error)) {
      *status = usageError("write", QString("--fields: '%1', row %2: %3.").arg(path).arg(fields->size() + 1).arg(error));
      return true;
    }
    fields->push_back(f);
  }
  // A read failure is reported first, so a file that broke off before its first field is not
  // called empty.
  if (csv.failed()) printMessage(csv.error());
  else if (fields->empty()) *status = usageError("write", QString("--fields: '%1' lists no field.").arg(path));
  return csv.failed() || fields->empty();
}

// The two functions capture a plain pointer to the source, so they may be called only while the
// returned object lives.
std::unique_ptr<RowSource> makeSource(const WriteRequest& request, const QStringList& inputs, bool allKeys,
                                      std::function<bool()>* failed, std::function<QString()>* error) {
  if (request.kind == InputKind::Csv) {
    auto* csv = new CsvRowSource(inputs);
    csv->start();
    *failed = [csv] { return csv->failed(); };
    *error = [csv] { return csv->error(); };
    return std::unique_ptr<RowSource>(csv);
  }
  // The planned names go to the JSON Lines source in field order; without planned fields it gets
  // an empty list.
  QVector<QString> columns;
  for (const FieldKind& f : request.fields) columns.append(f.name);
  auto* jsonl = new JsonlRowSource(inputs, request.hasFields ? columns : QVector<QString>(), allKeys);
  jsonl->start();
  *failed = [jsonl] { return jsonl->failed(); };
  *error = [jsonl] { return jsonl->error(); };
  return std::unique_ptr<RowSource>(jsonl);
}

// --infer: the inputs read once for the types (standard input kept in a temporary file for the
// second pass). True when they cannot be read.
bool inferFields(WriteRequest* request, QStringList* inputs) {
  // A pipe can be read only once, so standard input is copied and its entry replaced by the copy's
  // path. standardInputOnce has already made sure that there is at most one "-".
  if (inputs->contains(QStringLiteral("-"))) {
    request->spool.reset(new SpooledInput(QStringLiteral("-"), request->kind == InputKind::Csv ? "csv" : "jsonl"));
    if (request->spool->create() || request->spool->fill()) {
      printMessage(request->spool->error());
      return true;
    }
    (*inputs)[inputs->indexOf(QStringLiteral("-"))] = request->spool->path();
  }
  std::function<bool()> failed;
  std::function<QString()> error;
  // hasFields is still false here, so a JSON Lines source gets no column names, and allKeys is
  // true for this pass only.
  std::unique_ptr<RowSource> source = makeSource(*request, *inputs, true, &failed, &error);
  FieldInference inference;
  while (const OneRow* row = source->nextRow()) inference.see(*row);
  if (failed()) {
    printMessage(error());
    return true;
  }
  request->fields = inference.fields();
  // When no field came out, the write goes on as if none had been asked for.
  request->hasFields = !request->fields.empty();
  return false;
}

// Several CSV files go into one file only with the same header: a usage error names the first
// difference before anything is written. Standard input is left to the run.
bool checkCsvHeaders(const WriteRequest& request, int* status) {
  // Runs before planFields, so that differing headers are found without reading all rows for
  // --infer.
  if (request.kind != InputKind::Csv || request.inputs.size() < 2) return false;
  QVector<QString> first;
  QString firstName;
  for (const QString& input : request.inputs) {
    if (input == QLatin1String("-")) continue;
    CsvRowSource csv(QStringList{input});
    if (csv.start()) continue;  // the run says why
    // The name serves as the flag, not the header, so a first file with an empty header still
    // counts as the one to compare with.
    if (firstName.isNull()) {
      first = csv.header();
      firstName = input;
      continue;
    }
    const QVector<QString>& header = csv.header();
    if (header == first) continue;
    // Finds the first differing position. For A,B and A,X it stops at 1 and the message says
    // column 2, 'B' here, 'X' there; for A and A,B it also stops at 1, with "none" for the shorter
    // header.
    int i = 0;
    while (i < first.size() && i < header.size() && first[i] == header[i]) ++i;
    const QString here = i < first.size() ? "'" + first[i] + "'" : QStringLiteral("none");
    const QString there = i < header.size() ? "'" + header[i] + "'" : QStringLiteral("none");
    *status = usageError("write", QString("'%1' and '%2' have other columns (column %3 is %4 here, %5 there): only "
                                          "files of the same columns go into one .yxdb file.")
                                      .arg(firstName, input).arg(i + 1).arg(here, there));
    return true;
  }
  return false;
}

// readWriteSettings let through one way of giving fields at most, so the three parts below never
// mix their results.
bool planFields(WriteRequest* request, QStringList* inputs, int* status) {
  if (!request->fieldsFile.isEmpty()) {
    if (readFieldsFile(request->fieldsFile, &request->fields, status)) return true;
  }
  for (const QString& def : request->fieldOptions) {
    FieldKind f;
    QString error;
    if (parseFieldOption(def, &f, &error)) {
      *status = usageError("write", error);
      return true;
    }
    request->fields.push_back(f);
  }
  // inferFields prints its own message but sets no status, so that is done here.
  if (request->infer && inferFields(request, inputs)) {
    *status = 1;
    return true;
  }
  request->hasFields = !request->fields.empty();
  return false;
}

}  // namespace

int writeCommand(const QStringList& arguments) {
  Command command("write");
  addWriteOptions(&command);
  int status = 0;
  if (command.parse(arguments, writeHelp, false, &status)) return status;
  WriteRequest request;
  if (readWriteSettings(command, &request, &status)) return status;
  if (checkYxdbOutput(command, &status)) return status;
  if (standardInputOnce("write", request.inputs, &status)) return status;
  QStringList inputs = request.inputs;
  // The --fields file joins the list for this check only, so that -o cannot overwrite it; the list
  // is reset afterwards, or the file would be read as data.
  if (!request.fieldsFile.isEmpty()) inputs.append(request.fieldsFile);
  if (sameFileAsInput("write", QStringList{command.common.output}, inputs, &status)) return status;
  inputs = request.inputs;
  for (const QString& input : inputs)
    if (refusedInput(input)) return 1;
  if (checkCsvHeaders(request, &status) || planFields(&request, &inputs, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  std::function<bool()> failed;
  std::function<QString()> error;
  std::unique_ptr<RowSource> source = makeSource(request, inputs, false, &failed, &error);
  // An empty text leaves the choice of fields to the action.
  const QString recordInfo = request.hasFields ? recordInfoText(request.fields) : QString();
  // The source is only lent: it, failed and error belong to this function and stay alive until
  // writeYxdb returns.
  return writeYxdb(&command, &host, recordInfo, source.get(), failed, [&] { printMessage(error()); });
}

}  // namespace extraio
