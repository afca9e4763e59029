// The subcommands: option parsing with QCommandLineParser, the jobs they make, and --xml.
#include "cli/commands/Commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cli/module/BundleExpansion.h"
#include "cli/inputs/CertificateFiles.h"
#include "cli/inputs/CsvRowSource.h"
#include "cli/inputs/InputFiles.h"
#include "cli/inputs/FramedPemCheck.h"
#include "cli/parallel/JobRunner.h"
#include "cli/process/Messages.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/outputs/sqlite/SqliteOutput.h"
#include "host/ActionItem.h"
#include "host/TableSource.h"

#ifndef EXTRAIO_VERSION
#  define EXTRAIO_VERSION "0"
#endif

namespace extraio {

namespace {

const char mainHelp[] =
    "Usage: extraio COMMAND [options]\n"
    "Runs the actions of the BrixolanCPluginExtraIO module and writes their rows as CSV, TSV or\n"
    "JSON Lines (yxdb also as GeoJSON or into a SQLite database).\n"
    "\n"
    "Commands:\n"
    "  yxdb FILE...     read Alteryx .yxdb files (ReadAlteryx)\n"
    "  cert INPUT...    decode X.509 certificates or PKCS#7 bundles (SignatureCrypto)\n"
    "  run ELEMENT      run an action from its XML element (a file, or the text itself)\n"
    "\n"
    "  -h, --help       this text; 'extraio COMMAND --help' shows a command's options\n"
    "  --version        the version\n"
    "\n"
    "Exit status: 0 success, 1 a run failed (the rows before the failure are written),\n"
    "2 usage error.\n";

const char yxdbHelp[] =
    "Usage: extraio yxdb FILE... [options]\n"
    "Reads .yxdb files and writes their records. With several FILEs, -o names a directory and\n"
    "each file becomes DIR/NAME.csv (.tsv, .jsonl, .geojson); up to --jobs files are read at once.\n"
    "With --format sqlite (or -o ending in .db, .sqlite, .sqlite3), -o names a SQLite database\n"
    "and each file becomes a table of it, named after the file.\n"
    "\n"
    "  --int16-to-key        Int16 fields become key columns\n"
    "  --int32-to-key        Int32 fields become key columns\n"
    "  --int64-to-key        Int64 fields become key columns\n"
    "  --blob                decode Blob and SpatialObj fields (as hexadecimal text)\n"
    "  --latin1              read String and V_String bytes as ISO-8859-1, not UTF-8\n"
    "  --exact               Int64 and FixedDecimal values exactly as stored: Int64 digits\n"
    "                        (JSON numbers), FixedDecimal texts (JSON strings), never rounded\n"
    "  --schema              list each file's fields instead of its records: Position, Name,\n"
    "                        Type, Size, Scale, Source, Description, Records\n"
    "  --geojson             SpatialObj fields as GeoJSON geometries (JSON objects in JSONL)\n"
    "  --format geojson      one GeoJSON FeatureCollection per file, a Feature per record\n"
    "                        (implies --geojson)\n"
    "  --geometry NAME       --format geojson: the SpatialObj field of the geometries (default:\n"
    "                        the first)\n"
    "  --limit N             at most N rows per file\n"
    "  --format sqlite       -o DB is a SQLite database, each FILE a table of it\n"
    "  --table NAME          sqlite: the table's name (one FILE only)\n"
    "  --replace             sqlite: replace tables that exist already\n";

const char certHelp[] =
    "Usage: extraio cert INPUT... [options]\n"
    "Decodes certificates. An INPUT is a CSV file (name ending in .csv: UTF-8, header row) whose\n"
    "column --column holds the PEM text, or a PEM or DER file: each certificate in it (each\n"
    "PKCS#7 bundle with --pkcs7) becomes one row with the columns File and PEM.\n"
    "\n"
    "  --column NAME         the column with the PEM text (default: PEM)\n"
    "  --pkcs7               the texts are PKCS#7 bundles\n"
    "  --certificates N      PKCS#7: columns for the first N certificates (default 1)\n"
    "  --no-extensions       leave out the seven extension columns\n"
    "  --full-pem            the texts hold their BEGIN and END lines\n"
    "  --prefix TEXT         put TEXT in front of the names of the added columns\n"
    "  --extra-fields        add the certificate facts: Version, Signature_Algorithm,\n"
    "                        Public_Key_Algorithm, Public_Key_Bits, Key_Usage, Extended_Key_Usage,\n"
    "                        Is_CA, Self_Signed, SHA1_ and SHA256_Fingerprint, Not_Before_UTC,\n"
    "                        Not_After_UTC, Subject_RFC2253, Issuer_RFC2253 (with --pkcs7:\n"
    "                        of each certificate, so --expand too)\n"
    "  --expand              with --pkcs7: one row per certificate of every bundle, with Bundle,\n"
    "                        Index and the certificate's columns (all certificates, whatever\n"
    "                        --certificates says)\n";

const char runHelp[] =
    "Usage: extraio run ELEMENT [options]\n"
    "Runs an action from its XML element, as --xml prints it: ELEMENT is a file holding the\n"
    "element, or the element's text itself when it starts with '<'.\n"
    "\n"
    "  --input INPUT.csv     feed the rows of a CSV file to the action's input ('-': standard\n"
    "                        input)\n";

const char commonHelp[] =
    "  --format csv|tsv|jsonl   output format (default csv, or what -o OUT's extension names:\n"
    "                        .csv .tsv .jsonl; yxdb: also geojson and sqlite, .geojson .db\n"
    "                        .sqlite .sqlite3)\n"
    "  -o, --output OUT      write to OUT instead of standard output\n"
    "  --columns A,B,...     write only these columns, in this order\n"
    "  --crlf                CSV records end in CRLF (RFC 4180), not LF\n"
    "  --quiet               no progress line\n"
    "  --xml                 print the action's XML element instead of running it (-o: to OUT)\n"
    "  --plugin PATH         the module file (default: beside extraio, or in ../lib/extraio)\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "  --                    what follows is an input, also when it starts with '-'\n"
    "A single dash works as two: -output is --output.\n";

// More threads than this only cost memory: each job holds an action and an output buffer.
const int maxJobs = 1024;

const char jobsHelp[] =
    "  --jobs N              files read at once (default: the number of cores); threads that the\n"
    "                        files leave format their rows\n";

int usageError(const QString& command, const QString& text) {
  QString hint = command.isEmpty() ? QStringLiteral("extraio --help") : "extraio " + command + " --help";
  printMessage(QString("%1 Try '%2'.").arg(text, hint));
  return 2;
}

QString versionText() { return QStringLiteral("extraio " EXTRAIO_VERSION "\n"); }

// Text for standard output (--help, --version, --xml); returns the exit status: 1 when it could
// not be written.
int printOut(const QString& text) {
  if (writeStandardOutput(text.toUtf8())) {
    printMessage("Could not write to standard output: " + QString::fromLocal8Bit(strerror(errno)));
    return 1;
  }
  return 0;
}

// An element printed by --xml: to OUT when -o is given, else to standard output. Returns the
// exit status.
int writeXml(const QString& output, const QString& text) {
  if (output.isEmpty()) return printOut(text);
  OutputFile file;
  QByteArray bytes = text.toUtf8();
  if (file.open(output)) {
    printMessage(file.error());
    return 1;
  }
  bool failed = fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.file()) !=
                static_cast<size_t>(bytes.size());
  if (file.close(!failed) || failed) {
    printMessage(file.error().isEmpty() ? "Could not write to " + file.name() : file.error());
    return 1;
  }
  return 0;
}

// Refuses an output that is one of the inputs (a usage error naming both); true when refused.
bool sameFileAsInput(const QString& command, const QStringList& outputs, const QStringList& inputs, int* status) {
  QString output, input;
  if (!findSameFile(outputs, inputs, &output, &input)) return false;
  QString text = output.isEmpty() ? QString("Standard output is the input '%1'.").arg(input)
                                  : QString("The output '%1' is the input '%2'.").arg(output, input);
  *status = usageError(command, text);
  return true;
}

// A usage error when "-" (standard input) is given more than once; true when it is.
bool standardInputOnce(const QString& command, const QStringList& inputs, int* status) {
  int reads = 0;
  for (const QString& input : inputs)
    if (readsStandardInput(input)) ++reads;
  if (reads < 2) return false;
  *status = usageError(command, QStringLiteral("Standard input ('-') can be read once only."));
  return true;
}

// Says what is wrong with an input that cannot be read (the action still runs and gives its own
// message); true for a directory, which has nothing to run.
bool refusedInput(const QString& path, InputState* state = nullptr) {
  QString message;
  InputState found = checkInput(path, &message);
  if (!message.isEmpty()) printMessage(message);
  if (state) *state = found;
  return found == InputState::Directory;
}

// The options that every subcommand has, read after parsing.
struct Common {
  OutputFormat format = OutputFormat::Csv;
  QString output;
  bool quiet = false;
  bool xml = false;
  QString plugin;  // empty: the first of modulePlaces() that exists
  WriterOptions writer;
};

class Command {
 public:
  explicit Command(const QString& name) : name(name) {
    // "-output" is --output and "-quiet" --quiet, as in find and openssl: a single dash never
    // starts a cluster of one-letter options. An input named "-x" comes after "--".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    add({"format"}, "FORMAT");
    add({"o", "output"}, "OUT");
    add({"quiet"});
    add({"crlf"});
    add({"columns"}, "A,B,...");
    add({"xml"});
    add({"plugin"}, "PATH");
    add({"h", "help"});
    add({"version"});
  }

  void add(const QStringList& names, const QString& valueName = QString()) {
    parser.addOption(QCommandLineOption(names, QString(), valueName));
    defined += names;
  }

  // Parses the arguments after the subcommand. True when the command is over already: a usage
  // error or --help, with the exit status in *status.
  bool parse(const QStringList& arguments, const char* help, bool withJobs, int* status) {
    QStringList args = arguments;
    args.removeAt(1);  // the subcommand
    if (!parser.parse(args)) {
      QStringList unknown = parser.unknownOptionNames();
      QString text = parser.errorText();
      if (!unknown.isEmpty()) text = QString("Unknown option '%1'.").arg(givenForm(args, unknown[0]));
      *status = usageError(name, text);
      return true;
    }
    if (parser.isSet("version")) {
      *status = printOut(versionText());
      return true;
    }
    if (parser.isSet("help")) {
      *status = printOut(QString::fromUtf8(help) + (withJobs ? QString::fromUtf8(jobsHelp) : QString()) + "\n" +
                         QString::fromUtf8(commonHelp));
      return true;
    }
    if (parser.isSet("format")) {
      QString f = parser.value("format");
      if (f == "csv")
        common.format = OutputFormat::Csv;
      else if (f == "tsv")
        common.format = OutputFormat::Tsv;
      else if (f == "jsonl")
        common.format = OutputFormat::Jsonl;
      else if (f == "geojson" && name == "yxdb")
        common.format = OutputFormat::Geojson;
      else if (f == "sqlite" && name == "yxdb")
        common.format = OutputFormat::Sqlite;
      else {
        *status = usageError(name, QString("--format must be %1, not '%2'.")
                                       .arg(name == "yxdb" ? QStringLiteral("csv, tsv, jsonl, geojson or sqlite")
                                                           : QStringLiteral("csv, tsv or jsonl"),
                                            f));
        return true;
      }
    } else if (parser.isSet("output") && !QFileInfo(parser.value("output")).isDir()) {
      // A database name is a file name like any other outside yxdb.
      OutputFormat named;
      if (formatOfFileName(parser.value("output"), &named) && (named != OutputFormat::Sqlite || name == "yxdb"))
        common.format = named;
    }
    if (common.format == OutputFormat::Geojson && name != QLatin1String("yxdb")) {
      *status = usageError(name, QStringLiteral("GeoJSON is written by extraio yxdb only (it takes the geometries "
                                                "from SpatialObj fields)."));
      return true;
    }
    if (parser.isSet("columns")) {
      common.writer.columns = parser.value("columns").split(QLatin1Char(','));
      if (common.writer.columns.contains(QString())) {
        *status = usageError(name, QString("--columns needs names separated by commas, not '%1'.").arg(parser.value("columns")));
        return true;
      }
    }
    // An empty name would reach the file system as "" (Qt warns, the actions guess).
    const char* argument = name == QLatin1String("yxdb") ? "FILE" : name == QLatin1String("cert") ? "INPUT" : "ELEMENT";
    for (const char* option : {"output", "input", "plugin"}) {
      if (defined.contains(QLatin1String(option)) && parser.isSet(option) && parser.value(option).isEmpty()) {
        *status = usageError(name, QString("--%1 needs a name, not an empty text.").arg(QLatin1String(option)));
        return true;
      }
    }
    if (parser.positionalArguments().contains(QString())) {
      *status = usageError(name, QString("An empty %1: give a file's name%2.")
                                     .arg(QLatin1String(argument), QLatin1String(name == "run" ? " or the element's text" : "")));
      return true;
    }
    common.output = parser.value("output");
    if (common.output == QLatin1String("-")) common.output.clear();  // standard output
    common.writer.crlf = parser.isSet("crlf");
    if (common.writer.crlf && common.format != OutputFormat::Csv) {
      *status = usageError(name, QString("--crlf is for CSV only, not for --format %1.").arg(formatName(common.format)));
      return true;
    }
    common.quiet = parser.isSet("quiet");
    common.xml = parser.isSet("xml");
    common.plugin = parser.value("plugin");
    return false;
  }

  // Reads the option as a whole number from `least` to `most` into *value (left as it is when
  // the option is absent). True when it is no such number: a usage error, with *status set.
  bool number(const char* option, int least, int most, int* value, int* status) {
    if (!parser.isSet(option)) return false;
    bool ok = false;
    qlonglong n = parser.value(option).toLongLong(&ok);
    if (!ok || n < least || n > most) {
      *status = usageError(name, QString("--%1 needs a whole number from %2 to %3, not '%4'.")
                                     .arg(QLatin1String(option)).arg(least).arg(most).arg(parser.value(option)));
      return true;
    }
    *value = static_cast<int>(n);
    return false;
  }

  // The argument as the user wrote it for an option the parser took as `name`: "-quiett" or
  // "--quiett" (a value after '=' left out).
  static QString givenForm(const QStringList& args, const QString& name) {
    for (int i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i) {
      QString arg = args[i].section(QLatin1Char('='), 0, 0);
      if (arg == "-" + name || arg == "--" + name) return arg;
    }
    return "--" + name;
  }

  RunOptions runOptions() const {
    RunOptions options;
    options.format = common.format;
    options.writer = common.writer;
    options.quiet = common.quiet;
    return options;
  }

  // Runs the jobs; the exit status: 2 when the rows do not fit the options (printed once as a
  // usage error), 1 when a run failed or `failed` is set already, else 0.
  int run(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options, bool failed = false) {
    if (runJobs(jobs, options)) failed = true;
    for (const auto& job : jobs)
      if (!job->usageError.isEmpty()) return usageError(name, job->usageError);
    return failed ? 1 : 0;
  }

  bool loadModule(ModuleHost* host) {
    if (common.plugin.isEmpty() ? host->loadDefault() : host->load(common.plugin)) {
      printMessage(host->error());
      return true;
    }
    return false;
  }

  QString name;
  QCommandLineParser parser;
  QStringList defined;  // the names of the options added
  Common common;
};

// After a failed certificate run: when a libcrypto.so.3 beside extraio is there but does not
// load, the action says only that it found none; the loader's reason follows on a line of its own.
void explainLibCrypto() {
  QString reason = libCryptoLoadError();
  if (!reason.isEmpty()) printMessage(QStringLiteral("the loader's reason: ") + reason);
}

// "~" is left for the action's own expansion; everything else is made absolute, so that an
// element printed by --xml runs from any directory.
QString absoluteInput(const QString& path) {
  if (path.startsWith(QLatin1Char('~'))) return path;
  return QFileInfo(path).absoluteFilePath();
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

int yxdbCommand(const QStringList& arguments) {
  Command command("yxdb");
  command.add({"int16-to-key"});
  command.add({"int32-to-key"});
  command.add({"int64-to-key"});
  command.add({"blob"});
  command.add({"latin1"});
  command.add({"exact"});
  command.add({"schema"});
  command.add({"limit"}, "N");
  command.add({"geojson"});
  command.add({"geometry"}, "NAME");
  command.add({"jobs"}, "N");
  command.add({"table"}, "NAME");
  command.add({"replace"});
  int status = 0;
  if (command.parse(arguments, yxdbHelp, true, &status)) return status;
  const bool geojsonFormat = command.common.format == OutputFormat::Geojson;
  if (command.parser.isSet("geometry") && !geojsonFormat)
    return usageError("yxdb", "--geometry is for --format geojson.");
  int jobs = QThread::idealThreadCount();
  if (jobs < 1) jobs = 1;
  if (command.number("jobs", 1, maxJobs, &jobs, &status)) return status;
  int limit = -1;
  if (command.number("limit", 0, INT_MAX, &limit, &status)) return status;
  QStringList files = command.parser.positionalArguments();
  if (files.isEmpty()) return usageError("yxdb", "Missing FILE.");
  const Common& common = command.common;
  if (standardInputOnce("yxdb", files, &status)) return status;
  if (common.xml && files.contains(QStringLiteral("-")))
    return usageError("yxdb", "--xml needs FILE names; standard input ('-') has none.");
  if (common.xml)
    for (const QString& file : files)
      if (!fitsXmlAttribute(absoluteInput(file)))
        return usageError("yxdb", QString("--xml: an element cannot hold the name '%1' (a control character).").arg(file));

  YxdbSettings settings;
  settings.int16ToKey = command.parser.isSet("int16-to-key");
  settings.int32ToKey = command.parser.isSet("int32-to-key");
  settings.int64ToKey = command.parser.isSet("int64-to-key");
  settings.doBlob = command.parser.isSet("blob");
  settings.latin1 = command.parser.isSet("latin1");
  settings.exactInt64 = settings.exactDecimal = command.parser.isSet("exact");
  settings.fieldInfo = command.parser.isSet("schema");
  settings.geoJSON = command.parser.isSet("geojson") || geojsonFormat;
  if (settings.fieldInfo && geojsonFormat)
    return usageError("yxdb", "--schema lists fields, which have no geometry: leave out --format geojson.");

  const bool sqlite = common.format == OutputFormat::Sqlite && !common.xml;
  SqliteSettings database;
  if (sqlite) {
    if (common.output.isEmpty())  // "-" is standard output too
      return usageError("yxdb", "--format sqlite writes a database file, not standard output: give it with -o DB.");
    if (command.parser.isSet("table") && files.size() > 1)
      return usageError("yxdb", "--table names the table of one FILE only.");
    if (command.parser.isSet("table") && command.parser.value("table").isEmpty())
      return usageError("yxdb", "--table needs a name.");
    if (!common.writer.columns.isEmpty())
      return usageError("yxdb", "--columns is for the text formats, not for --format sqlite.");
    database.database = common.output;
    database.table = command.parser.value("table");
    database.replace = command.parser.isSet("replace");
    database.geoJson = settings.geoJSON;
    // Int64 values go into the database as the 64-bit integers they are, never through a double.
    settings.exactInt64 = true;
  } else if ((command.parser.isSet("table") || command.parser.isSet("replace")) && !common.xml) {
    return usageError("yxdb", "--table and --replace are for --format sqlite.");
  }

  QStringList outputs;
  const bool toDirectory = !common.output.isEmpty() && !common.xml && !sqlite &&
                           (files.size() > 1 || QFileInfo(common.output).isDir());
  if (toDirectory)
    outputs = outputNames(common.output, files, common.format);
  else if (!common.output.isEmpty())
    outputs.append(common.output);
  // A database is an output too: it may not be one of the inputs.
  if (sqlite) outputs.append(common.output);
  if (sameFileAsInput("yxdb", outputs.isEmpty() ? QStringList{QString()} : outputs, files, &status)) return status;
  if (sqlite) outputs.clear();
  if (toDirectory) {
    QString error;
    if (makeDirectories(common.output, &error)) {
      printMessage(error);
      return 1;
    }
  }

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  std::vector<std::unique_ptr<Job>> list;
  QString xml;
  bool failed = false;
  QStringList jobFiles;  // the input of each job
  for (int i = 0; i < files.size(); ++i) {
    std::unique_ptr<SpooledInput> spool;
    if (!common.xml) {
      InputState state;
      if (refusedInput(files[i], &state)) {
        failed = true;
        continue;
      }
      // A name that the element cannot hold is given to the action as a link's.
      const bool stream = state == InputState::Stream;
      if (stream || !fitsXmlAttribute(absoluteInput(files[i]))) {
        spool.reset(new SpooledInput(files[i], QStringLiteral("yxdb"), stream ? StandIn::Copy : StandIn::Link));
        if (spool->create()) {
          printMessage(spool->error());
          failed = true;
          continue;
        }
      }
    }
    settings.fileName = spool ? spool->path() : absoluteInput(files[i]);
    ActionItem* action = host.createAction(readAlteryxElement("yxdb", settings));
    if (!action) {
      printMessage(host.error());
      return 1;
    }
    if (common.xml) {
      xml += savedElement(action, "yxdb");
      delete action;
      continue;
    }
    std::unique_ptr<Job> job(new Job);
    job->action = action;
    job->rowLimit = limit;
    if (!settings.fieldInfo) {
      // The column kinds, learnt by a fieldInfo run of the same file before the records run.
      YxdbSettings kinds = settings;
      kinds.fieldInfo = true;
      job->kindsAction = host.createAction(readAlteryxElement("yxdb", kinds));
      if (!job->kindsAction) {
        printMessage(host.error());
        return 1;
      }
    }
    if (!outputs.isEmpty()) job->outputPath = outputs[toDirectory ? i : 0];
    // The action's messages name the file it reads: a spool's is a temporary name.
    if (files.size() > 1 || spool) job->messageName = inputName(files[i]);
    job->spool = std::move(spool);
    list.push_back(std::move(job));
    jobFiles.append(files[i]);
  }
  if (common.xml) return writeXml(common.output, xml);
  RunOptions options = command.runOptions();
  options.threads = jobs;
  options.writer.geoJson = settings.geoJSON;
  options.writer.geometry = command.parser.value("geometry");
  if (!sqlite) return command.run(list, options, failed);
  SqliteOutput output(database);
  if (output.attach(list, jobFiles)) return 1;
  const int exit = command.run(list, options, failed);
  return output.close() && exit == 0 ? 1 : exit;
}

int certCommand(const QStringList& arguments) {
  Command command("cert");
  command.add({"column"}, "NAME");
  command.add({"pkcs7"});
  command.add({"certificates"}, "N");
  command.add({"no-extensions"});
  command.add({"full-pem"});
  command.add({"prefix"}, "TEXT");
  command.add({"extra-fields"});
  command.add({"expand"});
  int status = 0;
  if (command.parse(arguments, certHelp, false, &status)) return status;
  CertSettings settings;
  if (command.number("certificates", 0, std::numeric_limits<int>::max(), &settings.certificates, &status)) return status;
  QStringList inputs = command.parser.positionalArguments();
  const Common& common = command.common;
  if (inputs.isEmpty() && !common.xml) return usageError("cert", "Missing INPUT.");

  int csvCount = 0;
  for (const QString& input : inputs)
    if (input.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) ++csvCount;
  if (csvCount != 0 && csvCount != inputs.size())
    return usageError("cert", "INPUTs must be all CSV files or all PEM/DER files.");
  const bool csv = csvCount > 0;

  settings.column = command.parser.isSet("column") ? command.parser.value("column") : QStringLiteral("PEM");
  settings.pkcs7 = command.parser.isSet("pkcs7");
  settings.extensions = !command.parser.isSet("no-extensions");
  settings.addBeginEnd = !command.parser.isSet("full-pem");
  settings.prefix = command.parser.value("prefix");
  settings.extraFields = command.parser.isSet("extra-fields");
  const bool expand = command.parser.isSet("expand");
  if (expand && !settings.pkcs7) return usageError("cert", "--expand is for PKCS#7 bundles: add --pkcs7.");
  if (settings.extraFields && settings.pkcs7 && !expand)
    return usageError("cert", "--extra-fields adds certificate columns, which a --pkcs7 run has not: add --expand (or leave out --extra-fields).");
  if (expand && common.xml)
    return usageError("cert", "--expand runs two actions, one after the other: there is no one element to print.");
  if (standardInputOnce("cert", inputs, &status)) return status;
  if (sameFileAsInput("cert", QStringList{common.output}, common.xml ? QStringList() : inputs, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  ActionItem* action = host.createAction(signatureCryptoElement("cert", expand ? certificateRunSettings(settings) : settings));
  if (!action) {
    printMessage(host.error());
    return 1;
  }
  if (common.xml) {
    QString element = savedElement(action, "cert");
    delete action;
    return writeXml(common.output, element);
  }

  bool failed = false;
  std::unique_ptr<Job> job(new Job);
  job->action = action;
  job->outputPath = common.output;
  std::unique_ptr<CsvRowSource> csvSource;
  std::unique_ptr<TableSource> table;
  std::vector<int> tableInputs;  // for each table row, a number that tells its input apart
  if (csv) {
    for (const QString& input : inputs)
      if (refusedInput(input)) return 1;
    csvSource.reset(new CsvRowSource(inputs));
    if (csvSource->start()) {
      printMessage(csvSource->error());
      return 1;
    }
    job->input = csvSource.get();
    job->csvInput = csvSource.get();
  } else {
    table.reset(new TableSource(QVector<QString>{QStringLiteral("File"), QStringLiteral("PEM")}));
    for (const QString& input : inputs) {
      if (refusedInput(input)) {
        failed = true;
        continue;
      }
      QStringList values;
      QString error, hint;
      if (readCertificateFile(input, settings.pkcs7, !settings.addBeginEnd, &values, &error, &hint)) {
        printMessage(error);
        if (!hint.isEmpty()) printMessage(hint);
        failed = true;
        continue;
      }
      for (const QString& value : values) table->addRow(QVector<QString>{input, value});
      tableInputs.insert(tableInputs.end(), values.size(), tableInputs.empty() ? 0 : tableInputs.back() + 1);
    }
    job->input = table.get();
    job->inputRows = table->rowCount();
  }
  ExpandedBundles expanded;
  bool expansionFailed = false;
  if (expand) {
    size_t next = 0;
    auto inputOfRow = [&] { return csvSource ? csvSource->fileNumber() : tableInputs.at(next++); };
    expansionFailed = expandBundles(&host, job->input, inputOfRow, settings, &expanded);
    if (csvSource && csvSource->failed()) {
      printMessage(csvSource->error());
      expansionFailed = true;
    }
    if (!expansionFailed && !expansionWarning(expanded).isEmpty()) printMessage(expansionWarning(expanded));
    job->input = expanded.rows.get();
    job->csvInput = nullptr;
    job->inputRows = expanded.rows->rowCount();
  }
  const QVector<QString> inputColumns = csv ? csvSource->header() : QVector<QString>{"File", "PEM"};
  FramedPemCheck framed(settings.prefix + QStringLiteral("Status"), settings.column);
  if (!settings.pkcs7 && settings.addBeginEnd) job->watcher = &framed;
  std::vector<std::unique_ptr<Job>> list;
  list.push_back(std::move(job));
  int result = expansionFailed ? 1 : command.run(list, command.runOptions(), failed);
  for (TableSource* source : {table.get(), expanded.rows.get()}) {
    if (!source || !source->failed()) continue;
    printMessage(source->error());
    if (result == 0) result = 1;
  }
  if (framed.allFramedErrors())
    printMessage(QStringLiteral("every row is an Error and its text starts with \"-----BEGIN\": the column "
                                "holds whole PEM blocks, try --full-pem"));
  if (result == 1) explainLibCrypto();
  if (result == 1 && !inputColumns.contains(settings.column))
    printMessage(QStringLiteral("the input's columns are: ") + QStringList(inputColumns.toList()).join(", "));
  return result;
}

int runElementCommand(const QStringList& arguments) {
  Command command("run");
  command.add({"input"}, "INPUT.csv");
  int status = 0;
  if (command.parse(arguments, runHelp, false, &status)) return status;
  QStringList positional = command.parser.positionalArguments();
  if (positional.isEmpty()) return usageError("run", "Missing ELEMENT.");
  if (positional.size() > 1) return usageError("run", QString("One ELEMENT only, not also '%1'.").arg(positional[1]));
  const Common& common = command.common;

  QString element = positional[0];
  QStringList inputs;  // the files the run reads, which no output may be
  if (!element.trimmed().startsWith(QLatin1Char('<'))) {
    inputs.append(element);
    if (refusedInput(element)) return 1;
    QByteArray bytes;
    QString error;
    if (readWholeInput(element, &bytes, &error)) {
      printMessage(error);
      return 1;
    }
    element = QString::fromUtf8(bytes);
  }
  element = element.trimmed();
  // An element names files: its "-" is a file of that name, not standard input.
  QString fileName = ModuleHost::elementAttribute(element, QStringLiteral("fileName"));
  if (fileName == QLatin1String("-")) fileName = QStringLiteral("./-");
  if (!fileName.isEmpty()) inputs.append(fileName);
  if (command.parser.isSet("input")) inputs.append(command.parser.value("input"));
  if (standardInputOnce("run", inputs, &status)) return status;
  if (sameFileAsInput("run", QStringList{common.output}, inputs, &status)) return status;

  ModuleHost host;
  if (command.loadModule(&host)) return 1;
  ActionItem* action = host.createAction(element);
  if (!action) {
    printMessage(host.error());
    return 1;
  }
  QString name = ModuleHost::elementName(element);
  if (common.xml) {
    QString saved = savedElement(action, name.isEmpty() ? QStringLiteral("run") : name);
    delete action;
    return writeXml(common.output, saved);
  }

  bool takesInput = action->numberOfInputPins > 0;
  QString inputFile = command.parser.value("input");
  if (!takesInput && !inputFile.isEmpty()) {
    QString type = QString::fromUtf8(action->getTypeName());
    delete action;
    return usageError("run", QString("%1 has no input; leave out --input.").arg(type));
  }
  if (takesInput && inputFile.isEmpty()) {
    QString type = QString::fromUtf8(action->getTypeName());
    delete action;
    return usageError("run", QString("%1 reads rows; give them with --input INPUT.csv.").arg(type));
  }

  // A file that is no regular file (a FIFO, a pipe) is read from a copy, as by yxdb: the action
  // that runs is made from the element with the copy's name in its place; the user's element is
  // not changed.
  std::unique_ptr<SpooledInput> spool;
  if (!fileName.isEmpty()) {
    InputState state;
    bool refused = refusedInput(fileName, &state);
    if (!refused && state == InputState::Stream) {
      spool.reset(new SpooledInput(fileName, QStringLiteral("yxdb")));
      refused = spool->create();
      if (refused) printMessage(spool->error());
    }
    if (!refused && spool) {
      delete action;
      action = host.createAction(ModuleHost::withAttribute(element, QStringLiteral("fileName"), spool->path()));
      refused = !action;
      if (refused) printMessage(host.error());
    }
    if (refused) {
      delete action;
      return 1;
    }
  }

  std::unique_ptr<Job> job(new Job);
  job->action = action;
  job->outputPath = common.output;
  // The action's messages name the file it reads: a spool's is a temporary name.
  if (spool) job->messageName = fileName;
  job->spool = std::move(spool);
  std::unique_ptr<CsvRowSource> csvSource;
  if (takesInput) {
    if (refusedInput(inputFile)) return 1;
    csvSource.reset(new CsvRowSource(QStringList{inputFile}));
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
  int result = command.run(list, command.runOptions());
  if (result == 1 && certificates) explainLibCrypto();
  return result;
}

}  // namespace

int runCommandLine(const QStringList& arguments) {
  if (arguments.size() < 2) return usageError(QString(), "Missing COMMAND.");
  const QString& first = arguments[1];
  if (first == "-h" || first == "--help" || first == "-help" || first == "help") return printOut(QString::fromUtf8(mainHelp));
  if (first == "--version" || first == "-version" || first == "-v") return printOut(versionText());
  if (first == "yxdb") return yxdbCommand(arguments);
  if (first == "cert") return certCommand(arguments);
  if (first == "run") return runElementCommand(arguments);
  if (first.startsWith(QLatin1Char('-'))) return usageError(QString(), QString("Unknown option '%1'.").arg(first));
  return usageError(QString(), QString("Unknown command '%1'.").arg(first));
}

}  // namespace extraio
