// extraio run ELEMENT: any action of the module, made from its XML element (a file or the text
// itself), its input rows from a CSV file.
#include <cstring>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"
#include "cli/inputs/CsvRowSource.h"
#include "cli/inputs/InputFiles.h"
#include "cli/module/ModuleHost.h"
#include "cli/process/Messages.h"
#include "host/ActionItem.h"

namespace extraio {

namespace {

// What the options ask for.
struct RunRequest {
  QString element;   // the element's text
  QString fileName;  // the file that the element names, if any
  QString inputFile; // --input
  QStringList inputs;  // the files the run reads, which no output may be
};

// The element's text, from the file that ELEMENT names unless it is the text itself. True when
// the command is over: a usage error or an unreadable file, with *status set.
bool readElement(const Command& command, RunRequest* request, int* status) {
  const QStringList positional = command.parser.positionalArguments();
  if (positional.isEmpty()) {
    *status = usageError("run", "Missing ELEMENT.");
    return true;
  }
  if (positional.size() > 1) {
    *status = usageError("run", QString("One ELEMENT only, not also '%1'.").arg(positional[1]));
    return true;
  }
  QString element = positional[0];
  if (!element.trimmed().startsWith(QLatin1Char('<'))) {
    request->inputs.append(element);
    *status = 1;
    if (refusedInput(element)) return true;
    QByteArray bytes;
    QString error;
    if (readWholeInput(element, &bytes, &error)) {
      printMessage(error);
      return true;
    }
    element = QString::fromUtf8(bytes);
  }
  request->element = element.trimmed();
  return false;
}

bool checkRunOptions(const Command& command, RunRequest* request, int* status) {
  // An element names files: its "-" is a file of that name, not standard input.
  request->fileName = ModuleHost::elementAttribute(request->element, QStringLiteral("fileName"));
  if (request->fileName == QLatin1String("-")) request->fileName = QStringLiteral("./-");
  if (!request->fileName.isEmpty()) request->inputs.append(request->fileName);
  request->inputFile = command.parser.value("input");
  if (command.parser.isSet("input")) request->inputs.append(request->inputFile);
  if (standardInputOnce("run", request->inputs, status)) return true;
  return sameFileAsInput("run", QStringList{command.common.output}, request->inputs, status);
}

// --input given exactly when the action reads rows; else a usage error (status 2), the action
// deleted.
bool checkActionInput(ActionItem* action, const RunRequest& request, int* status) {
  const bool takesInput = action->numberOfInputPins > 0;
  const char* text = nullptr;
  if (!takesInput && !request.inputFile.isEmpty()) text = "%1 has no input; leave out --input.";
  if (takesInput && request.inputFile.isEmpty()) text = "%1 reads rows; give them with --input INPUT.csv.";
  if (!text) return false;
  QString type = QString::fromUtf8(action->getTypeName());
  delete action;
  *status = usageError("run", QString(text).arg(type));
  return true;
}

// A file that is no regular file (a FIFO, a pipe) is read from a copy, as by yxdb: the action
// that runs is made from the element with the copy's name in its place; the user's element is
// not changed. True when the file is refused (the action deleted, the message printed).
bool spoolElementFile(ModuleHost* host, const RunRequest& request, ActionItem** action,
                      std::unique_ptr<SpooledInput>* spool) {
  if (request.fileName.isEmpty()) return false;
  InputState state;
  bool refused = refusedInput(request.fileName, &state);
  if (!refused && state == InputState::Stream) {
    spool->reset(new SpooledInput(request.fileName, QStringLiteral("yxdb")));
    refused = (*spool)->create();
    if (refused) printMessage((*spool)->error());
  }
  if (!refused && *spool) {
    delete *action;
    *action = host->createAction(ModuleHost::withAttribute(request.element, QStringLiteral("fileName"), (*spool)->path()));
    refused = !*action;
    if (refused) printMessage(host->error());
  }
  if (refused) delete *action;
  return refused;
}

}  // namespace

int runElementCommand(const QStringList& arguments) {
  Command command("run");
  command.add({"input"}, "INPUT.csv");
  int status = 0;
  if (command.parse(arguments, runHelp, false, &status)) return status;
  RunRequest request;
  if (readElement(command, &request, &status)) return status;
  if (checkRunOptions(command, &request, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  ActionItem* action = host.createAction(request.element);
  if (!action) {
    printMessage(host.error());
    return 1;
  }
  if (command.common.xml) {
    const QString name = ModuleHost::elementName(request.element);
    QString saved = savedElement(action, name.isEmpty() ? QStringLiteral("run") : name);
    delete action;
    return writeXml(command.common.output, saved);
  }
  if (checkActionInput(action, request, &status)) return status;
  const bool takesInput = action->numberOfInputPins > 0;
  std::unique_ptr<SpooledInput> spool;
  if (spoolElementFile(&host, request, &action, &spool)) return 1;

  std::unique_ptr<Job> job(new Job);
  job->action = action;
  job->outputPath = command.common.output;
  // The action's messages name the file it reads: a spool's is a temporary name.
  if (spool) job->messageName = request.fileName;
  job->spool = std::move(spool);
  std::unique_ptr<CsvRowSource> csvSource;
  if (takesInput) {
    if (refusedInput(request.inputFile)) return 1;
    csvSource.reset(new CsvRowSource(QStringList{request.inputFile}));
    if (csvSource->start()) {
      printMessage(csvSource->error());
      return 1;
    }
    job->input = csvSource.get();
    job->csvInput = csvSource.get();
  }
  std::vector<std::unique_ptr<Job>> list;
  list.push_back(std::move(job));
  const bool certificates = strcmp(action->getTypeName(), "SignatureCrypto") == 0;
  int result = rowFormat(command.common.format)
                   ? command.run(list, command.runOptions())
                   : command.runTables(list, {QStringLiteral("run")}, command.fileOutputSettings({command.common.output}, 0), command.runOptions());
  if (result == 1 && certificates) explainLibCrypto();
  return result;
}

}  // namespace extraio
