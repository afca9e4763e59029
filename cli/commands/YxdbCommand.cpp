// extraio yxdb FILE...: the records (or the field lists) of .yxdb files, read by ReadAlteryx,
// as text files, standard output or the tables of a database.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <climits>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"
#include "cli/commands/YxdbCopy.h"
#include "cli/inputs/InputFiles.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/outputs/OutputFormats.h"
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
  bool geojsonFormat = false;
  bool tables = false;  // the rows go into a table output (a database), not text
  TableOutputSettings database;
};

// Where the rows go: one output for all, one per file in a directory, or none (standard output,
// a table output).
struct YxdbPlan {
  QStringList outputs;
  bool toDirectory = false;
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
  command->add({"schema"});
  command->add({"limit"}, "N");
  command->add({"geojson"});
  command->add({"geometry"}, "NAME");
  command->add({"jobs"}, "N");
  command->add({"table"}, "NAME");
  command->add({"replace"});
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
  settings.doBlob = parser.isSet("blob");
  settings.latin1 = parser.isSet("latin1");
  settings.exactInt64 = settings.exactDecimal = parser.isSet("exact");
  settings.fieldInfo = parser.isSet("schema");
  settings.geoJSON = parser.isSet("geojson") || request->geojsonFormat;
  request->tables = !rowFormat(command.common.format) && !command.common.xml;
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
  if (!request->tables) {
    if ((parser.isSet("table") || parser.isSet("replace")) && !common.xml)
      error = "--table and --replace are for --format sqlite.";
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
  request->database.database = common.output;
  request->database.table = parser.value("table");
  request->database.replace = parser.isSet("replace");
  request->database.geoJson = request->reader.geoJSON;
  // Int64 values go into the database as the 64-bit integers they are, never through a double.
  request->reader.exactInt64 = true;
  return false;
}

bool checkYxdbOptions(Command* command, YxdbRequest* request, int* status) {
  if (command->parser.isSet("geometry") && !request->geojsonFormat) {
    *status = usageError("yxdb", "--geometry is for --format geojson.");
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
// repeated names get _2, _3, ...
QStringList outputNames(const QString& dir, const QStringList& inputs, OutputFormat format) {
  QStringList names;
  QSet<QString> used;
  for (const QString& input : inputs) {
    QString base = input == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(input).completeBaseName();
    if (base.isEmpty()) base = QStringLiteral("output");
    QString name = base;
    for (int k = 2; used.contains(name); ++k) name = base + "_" + QString::number(k);
    used.insert(name);
    names.append(QDir(dir).filePath(name + "." + QLatin1String(formatName(format))));
  }
  return names;
}

// The outputs, none of them an input; the directory made when the files go into one.
bool planYxdbOutputs(const Common& common, const YxdbRequest& request, YxdbPlan* plan, int* status) {
  const QStringList& files = request.files;
  plan->toDirectory = !common.output.isEmpty() && !common.xml && !request.tables &&
                      (files.size() > 1 || QFileInfo(common.output).isDir());
  if (plan->toDirectory)
    plan->outputs = outputNames(common.output, files, common.format);
  else if (!common.output.isEmpty())
    plan->outputs.append(common.output);
  // A database is an output too: it may not be one of the inputs.
  if (request.tables) plan->outputs.append(common.output);
  if (sameFileAsInput("yxdb", plan->outputs.isEmpty() ? QStringList{QString()} : plan->outputs, files, status))
    return true;
  if (request.tables) plan->outputs.clear();
  if (!plan->toDirectory) return false;
  QString error;
  if (!makeDirectories(common.output, &error)) return false;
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
    job->kindsAction = host->createAction(readAlteryxElement("yxdb", kinds));
    if (!job->kindsAction) {
      printMessage(host->error());
      return true;
    }
  }
  if (!plan.outputs.isEmpty()) job->outputPath = plan.outputs[plan.toDirectory ? i : 0];
  // The action's messages name the file it reads: a spool's is a temporary name.
  if (request.files.size() > 1 || spool) job->messageName = inputName(file);
  job->spool = std::move(spool);
  jobs->list.push_back(std::move(job));
  jobs->files.append(file);
  return false;
}

int runYxdbJobs(Command* command, const YxdbRequest& request, YxdbJobs* jobs) {
  RunOptions options = command->runOptions();
  options.threads = request.jobs;
  options.writer.geoJson = request.reader.geoJSON;
  options.writer.geometry = command->parser.value("geometry");
  if (!request.tables) return command->run(jobs->list, options, jobs->failed);
  std::unique_ptr<TableOutput> output = makeTableOutput(command->common.format, request.database);
  if (output->attach(jobs->list, jobs->files)) return 1;
  const int exit = command->run(jobs->list, options, jobs->failed);
  return output->close() && exit == 0 ? 1 : exit;
}

// --format yxdb: the files copied into one .yxdb file; the reading options are the copy's own.
int copyYxdb(Command* command, const YxdbRequest& request) {
  int status = 0;
  for (const char* option : {"schema", "geometry", "table", "replace", "int16-to-key", "int32-to-key", "int64-to-key",
                             "latin1", "geojson"}) {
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
  for (int i = 0; i < request.files.size(); ++i)
    if (addYxdbJob(&host, command.common, request, plan, i, &jobs)) return 1;
  if (command.common.xml) return writeXml(command.common.output, jobs.xml);
  return runYxdbJobs(&command, request, &jobs);
}

}  // namespace extraio
