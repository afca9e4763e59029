// extraio yxdb FILE...: the records (or the field lists) of .yxdb files, read by ReadAlteryx,
// as text files, standard output or the tables of a database.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <climits>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"
#include "cli/commands/YxdbCopy.h"
#include "cli/inputs/InputFiles.h"
#include "cli/inputs/YxdbFailureHint.h"
#include "cli/module/FieldListTable.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/outputs/OutputFormats.h"
#include "cli/outputs/RowWriter.h"
#include "cli/process/Messages.h"
#include "host/ActionItem.h"

namespace extraio {

namespace {

// More threads than this only cost memory: each job holds an action and an output buffer.
const int maxJobs = 1024;

// What the options ask for.
struct YxdbRequest {
  QStringList files;
  int jobs = 1;
  int limit = -1;
  YxdbSettings reader;
  bool blankBlobs = false;    // the reader decodes Blob fields for SpatialObj's sake: write them missing
  bool blankSpatial = false;  // the same the other way round
  bool geojsonFormat = false;
  bool schemaTable = false;  // --schema of several files: one table, File first
  bool tables = false;  // the rows go into a table output (a database, Parquet files), not text
  bool perFile = false; // that output has a file per input (Parquet)
  TableOutputSettings database;
};

// Where the rows go: one output for all, one per file in a directory, or none (standard output,
// a table output).
struct YxdbPlan {
  QStringList outputs;
  bool toDirectory = false;
  QStringList renamed;  // a line for each output whose name was made unique
};

struct YxdbJobs {
  std::vector<std::unique_ptr<Job>> list;
  QStringList files;  // the input of each job
  QString xml;        // --xml: the elements
  bool failed = false;
};

void addYxdbOptions(Command* command) {
  command->add({"int16-to-key"});
  command->add({"int32-to-key"});
  command->add({"int64-to-key"});
  command->add({"blob"});
  command->add({"latin1"});
  command->add({"exact"});
  command->add({"no-exact"});
  command->add({"spatial"}, "geojson|hex|none");
  command->add({"blobs"}, "hex|none");
  command->add({"schema"});
  command->add({"limit"}, "N");
  command->add({"geojson"});
  command->add({"geometry"}, "NAME");
  command->add({"jobs"}, "N");
  command->add({"table"}, "NAME");
  command->add({"replace"});
  command->add({"append"});
}

// The flags, read as they are; the checks come after.
void readYxdbSettings(const Command& command, YxdbRequest* request) {
  const QCommandLineParser& parser = command.parser;
  request->files = parser.positionalArguments();
  request->jobs = QThread::idealThreadCount();
  if (request->jobs < 1) request->jobs = 1;
  request->geojsonFormat = formatTakesGeometry(command.common.format);
  YxdbSettings& settings = request->reader;
  settings.int16ToKey = parser.isSet("int16-to-key");
  settings.int32ToKey = parser.isSet("int32-to-key");
  settings.int64ToKey = parser.isSet("int64-to-key");
  settings.latin1 = parser.isSet("latin1");
  // Exact unless told otherwise: the digits the file holds.
  settings.exactInt64 = settings.exactDecimal = !parser.isSet("no-exact");
  settings.fieldInfo = parser.isSet("schema");
  request->schemaTable = settings.fieldInfo && request->files.size() > 1;
  request->tables = !rowFormat(command.common.format) && !command.common.xml;
  request->perFile = formatPerFile(command.common.format);
}

// --spatial and --blobs (defaults geojson and hex; --blob means hex for both, --geojson --spatial
// geojson) as the reader's two settings: doBlob decodes both kinds as hex, geoJSON SpatialObj
// fields as GeoJSON; a kind decoded only for the other's sake is written missing.
bool readBinarySettings(const Command& command, YxdbRequest* request, int* status) {
  const QCommandLineParser& parser = command.parser;
  const bool blob = parser.isSet("blob");
  QString spatial = parser.isSet("spatial") ? parser.value("spatial") : blob ? "hex" : "geojson";
  const QString blobs = parser.isSet("blobs") ? parser.value("blobs") : QStringLiteral("hex");
  QString error;
  if (spatial != "geojson" && spatial != "hex" && spatial != "none")
    error = QString("--spatial must be geojson, hex or none, not '%1'.").arg(spatial);
  else if (blobs != "hex" && blobs != "none")
    error = QString("--blobs must be hex or none, not '%1'.").arg(blobs);
  else if (parser.isSet("geojson") && spatial != "geojson" && parser.isSet("spatial"))
    error = QString("--geojson is --spatial geojson, not --spatial %1.").arg(spatial);
  else if (request->geojsonFormat && spatial != "geojson" && parser.isSet("spatial"))
    error = QString("--format geojson writes GeoJSON geometries, not --spatial %1.").arg(spatial);
  if (!error.isEmpty()) {
    *status = usageError("yxdb", error);
    return true;
  }
  if (parser.isSet("geojson") || request->geojsonFormat) spatial = QStringLiteral("geojson");
  if (parser.isSet("no-exact") && parser.isSet("exact")) {
    *status = usageError("yxdb", "--exact and --no-exact contradict each other.");
    return true;
  }
  YxdbSettings& settings = request->reader;
  settings.geoJSON = spatial == "geojson";
  settings.doBlob = spatial == "hex" || blobs == "hex";
  request->blankBlobs = settings.doBlob && blobs == "none";
  request->blankSpatial = settings.doBlob && spatial == "none";
  return false;
}

bool checkInputs(const Command& command, const YxdbRequest& request, int* status) {
  const QStringList& files = request.files;
  if (files.isEmpty()) {
    *status = usageError("yxdb", "Missing FILE.");
    return true;
  }
  if (standardInputOnce("yxdb", files, status)) return true;
  if (!command.common.xml) return false;
  if (files.contains(QStringLiteral("-"))) {
    *status = usageError("yxdb", "--xml needs FILE names; standard input ('-') has none.");
    return true;
  }
  for (const QString& file : files) {
    if (fitsXmlAttribute(absoluteInput(file))) continue;
    *status = usageError("yxdb", QString("--xml: an element cannot hold the name '%1' (a control character).").arg(file));
    return true;
  }
  return false;
}

// The options of a table output, or their absence without one.
bool checkTableOptions(const Command& command, YxdbRequest* request, int* status) {
  const Common& common = command.common;
  const QCommandLineParser& parser = command.parser;
  const char* error = nullptr;
  if (!request->tables || request->perFile) {
    if ((parser.isSet("table") || parser.isSet("replace") || parser.isSet("append")) && !common.xml)
      error = "--table, --replace and --append are for --format sqlite.";
  } else if (parser.isSet("replace") && parser.isSet("append")) {
    error = "--replace and --append contradict each other: replace the tables or add rows to them.";
  } else if (common.output.isEmpty()) {  // "-" is standard output too
    error = "--format sqlite writes a database file, not standard output: give it with -o DB.";
  } else if (parser.isSet("table") && request->files.size() > 1) {
    error = "--table names the table of one FILE only.";
  } else if (parser.isSet("table") && parser.value("table").isEmpty()) {
    error = "--table needs a name.";
  } else if (!common.writer.columns.isEmpty()) {
    error = "--columns is for the text formats, not for --format sqlite.";
  }
  if (error) {
    *status = usageError("yxdb", error);
    return true;
  }
  if (!request->tables) return false;
  if (request->perFile) {
    for (const char* option : {"spatial", "blobs", "blob", "no-exact"}) {
      if (!parser.isSet(option)) continue;
      *status = usageError("yxdb", QString("--%1 is not for --format parquet, whose columns hold every value exactly "
                                           "(Blob as bytes, SpatialObj as WKB or, with --geojson, GeoJSON text).")
                                       .arg(QLatin1String(option)));
      return true;
    }
    // Every value as exactly as the file holds it, for the column types: Int64 digits, stored
    // decimal digits, blob bytes (as hex), geometries (as GeoJSON, written as WKB without --geojson).
    request->database.geoJson = parser.isSet("geojson");
    request->database.geometry = parser.value("geometry");
    request->reader.exactInt64 = request->reader.exactDecimal = true;
    request->reader.doBlob = request->reader.geoJSON = true;
    return false;
  }
  request->database.database = common.output;
  request->database.table = parser.value("table");
  request->database.replace = parser.isSet("replace");
  request->database.geoJson = request->reader.geoJSON;
  request->database.append = parser.isSet("append");
  request->database.blankBlobs = request->blankBlobs;
  request->database.blankSpatial = request->blankSpatial;
  // Int64 values go into the database as the 64-bit integers they are, never through a double.
  request->reader.exactInt64 = true;
  return false;
}

bool checkYxdbOptions(Command* command, YxdbRequest* request, int* status) {
  if (readBinarySettings(*command, request, status)) return true;
  if (command->parser.isSet("geometry") && !request->geojsonFormat && command->common.format != OutputFormat::Parquet) {
    *status = usageError("yxdb", "--geometry is for --format geojson and parquet.");
    return true;
  }
  if (command->number("jobs", 1, maxJobs, &request->jobs, status)) return true;
  if (command->number("limit", 0, INT_MAX, &request->limit, status)) return true;
  if (checkInputs(*command, *request, status)) return true;
  if (request->reader.fieldInfo && request->geojsonFormat) {
    *status = usageError("yxdb", "--schema lists fields, which have no geometry: leave out --format geojson.");
    return true;
  }
  return checkTableOptions(*command, request, status);
}

// DIR/NAME.EXT for each input, NAME its file name without the last suffix ("stdin" for "-");
// repeated names get _2, _3, ..., each renamed output added to *renamed with its input.
QStringList outputNames(const QString& dir, const QStringList& inputs, OutputFormat format, QStringList* renamed) {
  QStringList names;
  QSet<QString> used;
  for (const QString& input : inputs) {
    QString base = input == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(input).completeBaseName();
    if (base.isEmpty()) base = QStringLiteral("output");
    QString name = base;
    for (int k = 2; used.contains(name); ++k) name = base + "_" + QString::number(k);
    used.insert(name);
    names.append(QDir(dir).filePath(name + "." + QLatin1String(formatName(format))));
    if (name != base)
      renamed->append(QString("%1 holds the rows of %2 (its name was taken)").arg(names.last(), inputName(input)));
  }
  return names;
}

// With several inputs, one output for each in a directory, or one output that holds them all.
bool checkSeveralOutputs(const Common& common, const YxdbRequest& request, int* status) {
  const QString& out = common.output;
  if (request.files.size() < 2 || request.schemaTable || out.isEmpty() || common.xml) return false;
  if (formatHoldsInputs(common.format)) return false;
  if (QFileInfo(out).isDir() || out.endsWith(QLatin1Char('/'))) return false;
  *status = usageError("yxdb", QString("With several FILEs, -o names a directory (one that exists, or a name ending "
                                       "in '/') or an output that holds them all (%1), not '%2'.")
                                   .arg(formatsHoldingInputs(), out));
  return true;
}

// The outputs, none of them an input; the directory made when the files go into one.
bool planYxdbOutputs(const Common& common, const YxdbRequest& request, YxdbPlan* plan, int* status) {
  const QStringList& files = request.files;
  if (checkSeveralOutputs(common, request, status)) return true;
  const bool several = files.size() > 1 && !request.schemaTable;
  plan->toDirectory = !common.output.isEmpty() && !common.xml && (!request.tables || request.perFile) &&
                      (several || QFileInfo(common.output).isDir());
  if (plan->toDirectory)
    plan->outputs = outputNames(common.output, request.schemaTable ? QStringList{"schema"} : files, common.format,
                                &plan->renamed);
  else if (!common.output.isEmpty())
    plan->outputs.append(common.output);
  // A database is an output too: it may not be one of the inputs.
  const bool database = request.tables && !request.perFile;
  if (database) plan->outputs.append(common.output);
  if (sameFileAsInput("yxdb", plan->outputs.isEmpty() ? QStringList{QString()} : plan->outputs, files, status))
    return true;
  if (database) plan->outputs.clear();
  if (!plan->toDirectory) return false;
  QString error;
  if (!makeDirectories(common.output, &error)) {
    for (const QString& line : plan->renamed) printMessage(line);
    return false;
  }
  printMessage(error);
  *status = 1;
  return true;
}

// The spool of an input that the action cannot read by its name (a stream, or a name that an
// element cannot hold); true when the input is refused, with the message printed.
bool spoolInput(const QString& file, std::unique_ptr<SpooledInput>* spool) {
  InputState state;
  if (refusedInput(file, &state)) return true;
  // A name that the element cannot hold is given to the action as a link's.
  const bool stream = state == InputState::Stream;
  if (!stream && fitsXmlAttribute(absoluteInput(file))) return false;
  spool->reset(new SpooledInput(file, QStringLiteral("yxdb"), stream ? StandIn::Copy : StandIn::Link));
  if (!(*spool)->create()) return false;
  printMessage((*spool)->error());
  return true;
}

// One file's job (or its element with --xml). True when the module cannot make an action: the
// command is over (status 1).
bool addYxdbJob(ModuleHost* host, const Common& common, const YxdbRequest& request, const YxdbPlan& plan, int i,
                YxdbJobs* jobs) {
  const QString& file = request.files[i];
  std::unique_ptr<SpooledInput> spool;
  if (!common.xml && spoolInput(file, &spool)) {
    jobs->failed = true;
    return false;
  }
  YxdbSettings settings = request.reader;
  settings.fileName = spool ? spool->path() : absoluteInput(file);
  // With a core to spare for each file, its blocks are read ahead by a thread of their own (not
  // in the element that --xml shows).
  settings.readAhead = !common.xml && readAheadFits(request.jobs, request.files.size());
  ActionItem* action = host->createAction(readAlteryxElement("yxdb", settings));
  if (!action) {
    printMessage(host->error());
    return true;
  }
  if (common.xml) {
    jobs->xml += savedElement(action, "yxdb");
    delete action;
    return false;
  }
  std::unique_ptr<Job> job(new Job);
  job->action = action;
  job->rowLimit = request.limit;
  if (!settings.fieldInfo) {
    // The column kinds, learnt by a fieldInfo run of the same file before the records run.
    YxdbSettings kinds = settings;
    kinds.fieldInfo = true;
    kinds.readAhead = false;
    job->kindsAction = host->createAction(readAlteryxElement("yxdb", kinds));
    if (!job->kindsAction) {
      printMessage(host->error());
      return true;
    }
  }
  if (!plan.outputs.isEmpty()) job->outputPath = plan.outputs[plan.toDirectory ? i : 0];
  // A table whose run fails is rolled back: none of its rows stay.
  const QString read = settings.fileName;
  const bool table = request.tables;
  job->explainFailure = [read, table](const QString& message, long long rows) {
    return yxdbFailureHint(message, read, table ? 0 : rows);
  };
  // The action's messages name the file it reads: a spool's is a temporary name.
  if (request.files.size() > 1 || spool) job->messageName = inputName(file);
  job->spool = std::move(spool);
  jobs->list.push_back(std::move(job));
  jobs->files.append(file);
  return false;
}

// With several files, every file's --columns names are checked before any output starts (a
// name that a later file lacks must not cut an earlier file's output short): the kinds runs are
// made here, in turn. A file read through a spool is checked when its job runs. True when a name
// is missing (the usage error printed).
bool checkColumnsFirst(const Common& common, YxdbJobs* jobs, int* status) {
  if (common.writer.columns.isEmpty() || jobs->list.size() < 2) return false;
  for (auto& job : jobs->list) {
    if (!job->kindsAction || job->spool) continue;
    setActionMessageName(job->messageName);
    job->kindsFailed = learnFieldKinds(job->kindsAction, &job->kinds);
    setActionMessageName(QString());
    delete job->kindsAction;
    job->kindsAction = nullptr;
    job->hasKinds = !job->kindsFailed;
    if (!job->hasKinds) continue;
    QVector<QString> names;
    for (const FieldKind& field : job->kinds.fields) names.append(field.name);
    for (const QString& name : common.writer.columns) {
      if (names.contains(name)) continue;
      *status = usageError("yxdb", missingColumnText(name, names));
      return true;
    }
  }
  return false;
}

// --schema of several files: their field lists run here, one after another, and kept as one
// table, which one job writes. True when the module cannot make an action (status 1).
bool addSchemaTableJob(ModuleHost* host, const YxdbRequest& request, const YxdbPlan& plan, YxdbJobs* jobs) {
  FieldListTable table;
  for (const QString& file : request.files) {
    std::unique_ptr<SpooledInput> spool;
    if (spoolInput(file, &spool)) {
      jobs->failed = true;
      continue;
    }
    if (spool && spool->fill()) {
      printMessage(spool->error());
      jobs->failed = true;
      continue;
    }
    YxdbSettings settings = request.reader;
    settings.fileName = spool ? spool->path() : absoluteInput(file);
    std::unique_ptr<ActionItem> action(host->createAction(readAlteryxElement("yxdb", settings)));
    if (!action) {
      printMessage(host->error());
      return true;
    }
    setActionMessageName(inputName(file));
    takeLastActionMessage();
    if (table.add(action.get(), inputName(file), request.limit)) {
      jobs->failed = true;
      const QString hint = yxdbFailureHint(takeLastActionMessage(), settings.fileName, 0);
      if (!hint.isEmpty()) printActionMessage(hint);
    }
    setActionMessageName(QString());
  }
  std::unique_ptr<Job> job(new Job);
  job->action = table.makeAction();  // --limit applied per file above
  if (!plan.outputs.isEmpty()) job->outputPath = plan.outputs[0];
  jobs->list.push_back(std::move(job));
  jobs->files.append(QStringLiteral("schema"));
  return false;
}

int runYxdbJobs(Command* command, const YxdbRequest& request, YxdbJobs* jobs) {
  int status = 0;
  if (checkColumnsFirst(command->common, jobs, &status)) return status;
  RunOptions options = command->runOptions();
  options.threads = request.jobs;
  options.writer.geoJson = request.reader.geoJSON;
  options.writer.blankBlobs = request.blankBlobs;
  options.writer.blankSpatial = request.blankSpatial;
  options.writer.geometry = command->parser.value("geometry");
  if (!request.tables) return command->run(jobs->list, options, jobs->failed);
  TableOutputSettings settings = request.database;
  if (request.perFile) {
    // The jobs that the files leave encode row groups.
    const int threads = std::max(1, request.jobs / std::max(1, static_cast<int>(jobs->list.size())));
    QStringList files;
    for (const auto& job : jobs->list) files.append(job->outputPath);
    settings = command->fileOutputSettings(files, threads);
    settings.geoJson = request.database.geoJson;
    settings.geometry = request.database.geometry;
  }
  return command->runTables(jobs->list, jobs->files, settings, options, jobs->failed);
}

// --format yxdb: the files copied into one .yxdb file; the reading options are the copy's own.
int copyYxdb(Command* command, const YxdbRequest& request) {
  int status = 0;
  for (const char* option : {"schema", "geometry", "table", "replace", "append", "int16-to-key", "int32-to-key",
                             "int64-to-key", "latin1", "geojson", "no-exact", "spatial", "blobs"}) {
    if (command->parser.isSet(option))
      return usageError("yxdb", QString("--%1 is not for --format yxdb, which copies every field as it is.").arg(QLatin1String(option)));
  }
  int limit = -1;
  if (command->number("limit", 0, INT_MAX, &limit, &status)) return status;
  if (request.files.isEmpty()) return usageError("yxdb", "Missing FILE.");
  if (standardInputOnce("yxdb", request.files, &status)) return status;
  return copyToYxdb(command, request.files, limit);
}

}  // namespace

int yxdbCommand(const QStringList& arguments) {
  Command command("yxdb");
  addYxdbOptions(&command);
  int status = 0;
  if (command.parse(arguments, yxdbHelp, true, &status)) return status;
  YxdbRequest request;
  readYxdbSettings(command, &request);
  if (command.common.format == OutputFormat::Yxdb) return copyYxdb(&command, request);
  if (checkYxdbOptions(&command, &request, &status)) return status;
  YxdbPlan plan;
  if (planYxdbOutputs(command.common, request, &plan, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  YxdbJobs jobs;
  if (request.schemaTable && !command.common.xml) {
    if (addSchemaTableJob(&host, request, plan, &jobs)) return 1;
  } else {
    for (int i = 0; i < request.files.size(); ++i)
      if (addYxdbJob(&host, command.common, request, plan, i, &jobs)) return 1;
  }
  if (command.common.xml) return writeXml(command.common.output, jobs.xml);
  return runYxdbJobs(&command, request, &jobs);
}

}  // namespace extraio
