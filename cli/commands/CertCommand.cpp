// extraio cert INPUT...: certificates (or PKCS#7 bundles) decoded by SignatureCrypto, from CSV
// files or from PEM and DER files; with --expand, each bundle's certificates decoded in turn.
#include <QDate>
#include <QTime>
#include <QFileInfo>
#include <QVector>
#include <limits>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"
#include "cli/inputs/CertificateSource.h"
#include "cli/inputs/CsvRowSource.h"
#include "cli/inputs/FramedPemCheck.h"
#include "cli/inputs/PemColumnScan.h"
#include "cli/module/BundleExpansion.h"
#include "cli/module/ModuleHost.h"
#include "cli/process/Messages.h"
#include "host/ActionItem.h"
#include "host/TableSource.h"

namespace extraio {

namespace {

// What the options ask for.
struct CertRequest {
  QStringList inputs;
  bool csv = false;  // the inputs are CSV files (else PEM or DER files)
  bool csvGiven = false;  // --csv: CSV files whatever their names ("-" too)
  bool expand = false;
  bool fullPem = false;    // --full-pem given
  bool noFullPem = false;  // --no-full-pem given
  CertSettings settings;
};

// The rows that the action reads: a CSV source, or the certificates read from files as a stream,
// or the expanded bundles.
struct CertInput {
  std::unique_ptr<CsvRowSource> csvSource;
  std::unique_ptr<CertificateSource> files;
  std::unique_ptr<BundleRows> expanded;
  bool failed = false;           // an input was refused or unreadable: the exit status is 1
  bool expansionFailed = false;  // the expansion could not start: nothing runs
};

void addCertOptions(Command* command) {
  command->add({"column"}, "NAME");
  command->add({"csv"});
  command->add({"pkcs7"});
  command->add({"certificates"}, "N");
  command->add({"no-extensions"});
  command->add({"full-pem"});
  command->add({"no-full-pem"});
  command->add({"prefix"}, "TEXT");
  command->add({"extra-fields"});
  command->add({"expand"});
  command->add({"audit"});
  command->add({"trust"}, "STORE");
  command->add({"at"}, "TIME");
}

// --trust: "system", or a file or directory made absolute, so that --xml runs from anywhere.
QString trustStoreOf(const QString& value) {
  if (value.isEmpty() || value == QLatin1String("system")) return value;
  return QFileInfo(value).absoluteFilePath();
}

void readCertSettings(const Command& command, CertRequest* request) {
  const QCommandLineParser& parser = command.parser;
  request->inputs = parser.positionalArguments();
  CertSettings& settings = request->settings;
  settings.column = parser.isSet("column") ? parser.value("column") : QStringLiteral("PEM");
  settings.pkcs7 = parser.isSet("pkcs7");
  settings.extensions = !parser.isSet("no-extensions");
  request->csvGiven = parser.isSet("csv");
  request->fullPem = parser.isSet("full-pem");
  request->noFullPem = parser.isSet("no-full-pem");
  settings.addBeginEnd = !request->fullPem;
  settings.prefix = parser.value("prefix");
  settings.extraFields = parser.isSet("extra-fields");
  settings.auditFields = parser.isSet("audit");
  settings.referenceTime = parser.value("at");
  settings.trustStore = trustStoreOf(parser.value("trust"));
  request->expand = parser.isSet("expand");
}

// Whether the text is a UTC time as "YYYY-MM-DD HH:MM:SS" that exists (no 24:00:00, no Feb 30).
// Date and time apart, so that no local time zone's gaps come into it.
bool isReferenceTime(const QString& text) {
  if (text.size() != 19 || text[10] != QLatin1Char(' ')) return false;
  const QString day = text.left(10), time = text.mid(11);
  const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
  const QTime clock = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
  return date.isValid() && clock.isValid() && date.toString(QStringLiteral("yyyy-MM-dd")) == day &&
         clock.toString(QStringLiteral("HH:mm:ss")) == time;
}

// The usage error of the audit options, or an empty text.
QString auditOptionError(const QCommandLineParser& parser, const CertRequest& request) {
  const CertSettings& settings = request.settings;
  if ((parser.isSet("trust") || parser.isSet("at")) && !settings.auditFields)
    return QStringLiteral("--trust and --at are settings of the audit fields: add --audit.");
  if (settings.auditFields && settings.pkcs7 && !request.expand)
    return QStringLiteral("--audit adds certificate columns, which a --pkcs7 run has not: add --expand (or leave out --audit).");
  if (parser.isSet("trust") && settings.trustStore.isEmpty())
    return QStringLiteral("--trust needs a PEM file, a directory or the word system, not an empty text.");
  if (parser.isSet("at") && !isReferenceTime(settings.referenceTime))
    return QString("--at must be a UTC time as \"YYYY-MM-DD HH:MM:SS\", not '%1'.").arg(settings.referenceTime);
  return QString();
}

// The first failed check's usage error (null when all pass), after --certificates.
const char* certOptionError(const Common& common, CertRequest* request) {
  const QStringList& inputs = request->inputs;
  if (inputs.isEmpty() && !common.xml) return "Missing INPUT.";
  int csvCount = 0;
  for (const QString& input : inputs)
    if (input.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) ++csvCount;
  if (csvCount != 0 && csvCount != inputs.size() && !request->csvGiven)
    return "INPUTs must be all CSV files or all PEM/DER files.";
  request->csv = csvCount > 0 || request->csvGiven;
  const CertSettings& settings = request->settings;
  if (request->expand && !settings.pkcs7) return "--expand is for PKCS#7 bundles: add --pkcs7.";
  if (settings.extraFields && settings.pkcs7 && !request->expand)
    return "--extra-fields adds certificate columns, which a --pkcs7 run has not: add --expand (or leave out --extra-fields).";
  if (request->expand && common.xml)
    return "--expand runs two actions, one after the other: there is no one element to print.";
  return nullptr;
}

bool checkCertOptions(Command* command, CertRequest* request, int* status) {
  const int most = std::numeric_limits<int>::max();
  if (command->number("certificates", 0, most, &request->settings.certificates, status)) return true;
  if (const char* error = certOptionError(command->common, request)) {
    *status = usageError("cert", error);
    return true;
  }
  QString error = auditOptionError(command->parser, *request);
  if (request->fullPem && request->noFullPem) error = QStringLiteral("--full-pem and --no-full-pem say opposite things: give one.");
  if (!error.isEmpty()) {
    *status = usageError("cert", error);
    return true;
  }
  const Common& common = command->common;
  if (standardInputOnce("cert", request->inputs, status)) return true;
  return sameFileAsInput("cert", QStringList{common.output}, common.xml ? QStringList() : request->inputs, status);
}

// The columns of the input: the CSV header, or File and PEM of certificate files. Empty when the
// CSV files cannot be read (the run says why) or one is a stream, which cannot be read twice.
QVector<QString> inputColumns(const CertRequest& request) {
  if (!request.csv) return QVector<QString>{QStringLiteral("File"), QStringLiteral("PEM")};
  for (const QString& file : request.inputs)
    if (file == QLatin1String("-") || !QFileInfo(file).isFile()) return QVector<QString>();
  CsvRowSource source(request.inputs);
  if (source.start()) return QVector<QString>();
  return source.header();
}

// CSV cells that all hold whole PEM blocks are read as --full-pem reads them, said once; cells of
// blocks of which none is a certificate (a bundle with --pkcs7) are named.
void lookAtPemColumn(CertRequest* request) {
  CertSettings& settings = request->settings;
  PemColumnScan scan;
  if (!request->csv || request->fullPem || !scanPemColumn(request->inputs, settings.column, 1000, &scan)) return;
  if (scan.allFramed() && !request->noFullPem) {
    settings.addBeginEnd = false;
    printMessage(QString("column '%1' holds whole PEM blocks (BEGIN lines): reading them as --full-pem does "
                         "(--no-full-pem: not)").arg(settings.column));
  }
  bool readable = scan.labels.isEmpty();
  for (const QString& label : scan.labels) readable = readable || isReadLabel(label, settings.pkcs7);
  if (!readable)
    printMessage(QString("column '%1' holds %2 blocks, not %3")
                     .arg(settings.column, scan.labels.join(", "), settings.pkcs7 ? "PKCS#7 bundles" : "certificates"));
}

// Before the run: a --column that the input has not is a usage error naming the columns there
// are; then the look at the column's cells. True when the command is over.
bool checkCertInput(CertRequest* request, int* status) {
  const QVector<QString> columns = inputColumns(*request);
  if (!columns.isEmpty() && !columns.contains(request->settings.column)) {
    *status = usageError("cert", QString("--column %1: the input has no such column; its columns are: %2.")
                                     .arg(request->settings.column, QStringList(columns.toList()).join(", ")));
    return true;
  }
  lookAtPemColumn(request);
  return false;
}

// The CSV files as one source; true when one is refused or cannot be read (status 1).
bool openCsvInputs(const QStringList& inputs, CertInput* input) {
  for (const QString& file : inputs)
    if (refusedInput(file)) return true;
  input->csvSource.reset(new CsvRowSource(inputs));
  if (!input->csvSource->start()) return false;
  printMessage(input->csvSource->error());
  return true;
}

// The certificates of PEM and DER files as rows of File and PEM, read as the run takes them; a
// file that is refused here, or cannot be read then, is left out (the run's exit status is 1).
void readCertificateFiles(const QStringList& inputs, const CertSettings& settings, CertInput* input) {
  QStringList accepted;
  for (const QString& file : inputs) {
    if (refusedInput(file))
      input->failed = true;
    else
      accepted << file;
  }
  input->files.reset(new CertificateSource(accepted, settings.pkcs7, !settings.addBeginEnd));
}

// --expand: the input's bundles run through the first action as the certificate run takes its
// rows, their certificates the rows of the job.
void expandInput(ModuleHost* host, const CertSettings& settings, CertInput* input, Job* job) {
  CsvRowSource* csvSource = input->csvSource.get();
  CertificateSource* files = input->files.get();
  auto inputOfRow = [csvSource, files] { return csvSource ? csvSource->fileNumber() : files->fileNumber(); };
  input->expanded.reset(new BundleRows(host, job->input, inputOfRow, settings));
  input->expansionFailed = input->expanded->start();
  job->input = input->expanded.get();
  job->csvInput = nullptr;
}

// The job's input planned: CSV files, certificate files, then the expansion. True when the
// command is over (status 1).
bool planCertInput(ModuleHost* host, const CertRequest& request, CertInput* input, Job* job) {
  if (request.csv) {
    if (openCsvInputs(request.inputs, input)) return true;
    job->input = input->csvSource.get();
    job->csvInput = input->csvSource.get();
  } else {
    readCertificateFiles(request.inputs, request.settings, input);
    job->input = input->files.get();
  }
  if (request.expand) expandInput(host, request.settings, input, job);
  return false;
}

// The messages after the run: sources that failed, the hints for whole PEM blocks, libcrypto and
// a missing column. Returns the exit status.
int afterCertRun(const CertRequest& request, const CertInput& input, const FramedPemCheck& framed, int result) {
  if (input.files && input.files->failed() && result == 0) result = 1;
  if (input.expanded) {
    if (input.csvSource && input.csvSource->failed()) printMessage(input.csvSource->error());
    if (input.expanded->failed() || (input.csvSource && input.csvSource->failed())) {
      if (result == 0) result = 1;
    } else if (!input.expanded->warning().isEmpty()) {
      printMessage(input.expanded->warning());
    }
  }
  if (framed.allFramedErrors())
    printMessage(QStringLiteral("every row is an Error and its text starts with \"-----BEGIN\": the column "
                                "holds whole PEM blocks, try --full-pem"));
  if (result == 1) explainLibCrypto();
  const QVector<QString> inputColumns = request.csv ? input.csvSource->header() : QVector<QString>{"File", "PEM"};
  if (result == 1 && !inputColumns.contains(request.settings.column))
    printMessage(QStringLiteral("the input's columns are: ") + QStringList(inputColumns.toList()).join(", "));
  return result;
}

}  // namespace

int certCommand(const QStringList& arguments) {
  Command command("cert");
  addCertOptions(&command);
  int status = 0;
  if (command.parse(arguments, certHelp, false, &status)) return status;
  CertRequest request;
  readCertSettings(command, &request);
  if (checkCertOptions(&command, &request, &status)) return status;
  if (!command.common.xml && checkCertInput(&request, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  const CertSettings& settings = request.settings;
  ActionItem* action = host.createAction(
      signatureCryptoElement("cert", request.expand ? certificateRunSettings(settings) : settings));
  if (!action) {
    printMessage(host.error());
    return 1;
  }
  if (command.common.xml) {
    QString element = savedElement(action, "cert");
    delete action;
    return writeXml(command.common.output, element);
  }

  std::unique_ptr<Job> job(new Job);
  job->action = action;
  job->outputPath = command.common.output;
  CertInput input;
  if (planCertInput(&host, request, &input, job.get())) return 1;
  FramedPemCheck framed(settings.prefix + QStringLiteral("Status"), settings.column);
  if (!settings.pkcs7 && settings.addBeginEnd) job->watcher = &framed;
  std::vector<std::unique_ptr<Job>> list;
  list.push_back(std::move(job));
  int result = 1;
  if (!input.expansionFailed && rowFormat(command.common.format))
    result = command.run(list, command.runOptions(), input.failed);
  else if (!input.expansionFailed)
    result = command.runTables(list, {QStringLiteral("cert")}, command.fileOutputSettings({command.common.output}, 0), command.runOptions(), input.failed);
  return afterCertRun(request, input, framed, result);
}

}  // namespace extraio
