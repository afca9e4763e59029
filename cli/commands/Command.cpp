// Command: the shared option table, its parsing in steps, and running a subcommand's jobs.
#include "cli/commands/Command.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "cli/commands/Help.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/process/Messages.h"

#ifndef EXTRAIO_VERSION
#  define EXTRAIO_VERSION "0"
#endif

namespace extraio {

int usageError(const QString& command, const QString& text) {
  QString hint = command.isEmpty() ? QStringLiteral("extraio --help") : "extraio " + command + " --help";
  printMessage(QString("%1 Try '%2'.").arg(text, hint));
  return 2;
}

QString versionText() { return QStringLiteral("extraio " EXTRAIO_VERSION "\n"); }

int printOut(const QString& text) {
  if (writeStandardOutput(text.toUtf8())) {
    printMessage("Could not write to standard output: " + QString::fromLocal8Bit(strerror(errno)));
    return 1;
  }
  return 0;
}

Command::Command(const QString& name) : name(name) {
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

void Command::add(const QStringList& names, const QString& valueName) {
  parser.addOption(QCommandLineOption(names, QString(), valueName));
  defined += names;
}

bool Command::parse(const QStringList& arguments, const char* help, bool withJobs, int* status) {
  QStringList args = arguments;
  args.removeAt(1);  // the subcommand
  return parseArguments(args, status) || answerHelpOrVersion(help, withJobs, status) || readFormat(status) ||
         readColumns(status) || refuseEmptyNames(status) || readOutputOptions(status);
}

bool Command::parseArguments(const QStringList& args, int* status) {
  if (parser.parse(args)) return false;
  QStringList unknown = parser.unknownOptionNames();
  QString text = parser.errorText();
  if (!unknown.isEmpty()) text = QString("Unknown option '%1'.").arg(givenForm(args, unknown[0]));
  *status = usageError(name, text);
  return true;
}

bool Command::answerHelpOrVersion(const char* help, bool withJobs, int* status) {
  if (parser.isSet("version")) {
    *status = printOut(versionText());
    return true;
  }
  if (parser.isSet("help")) {
    *status = printOut(QString::fromUtf8(help) + (withJobs ? QString::fromUtf8(jobsHelp) : QString()) + "\n" +
                       QString::fromUtf8(commonHelp));
    return true;
  }
  return false;
}

// --format, or else the format that -o's extension names; GeoJSON and SQLite for yxdb only; write
// writes .yxdb only.
bool Command::readFormat(int* status) {
  const bool yxdb = name == QLatin1String("yxdb");
  const bool write = name == QLatin1String("write");
  if (parser.isSet("format")) {
    const QString f = parser.value("format");
    OutputFormat named;
    if (write && !(formatOfName(f, &named) && named == OutputFormat::Yxdb)) {
      *status = usageError(name, QString("extraio write writes .yxdb files only, not '%1'.").arg(f));
      return true;
    }
    if (!formatOfName(f, &named) || (!yxdb && !write && !formatForEveryCommand(named))) {
      *status = usageError(name, QString("--format must be %1, not '%2'.").arg(formatNames(!yxdb), f));
      return true;
    }
    common.format = named;
  } else if (parser.isSet("output") && !QFileInfo(parser.value("output")).isDir()) {
    // A database name is a file name like any other outside yxdb.
    OutputFormat named;
    if (formatOfFileName(parser.value("output"), &named) && (rowFormat(named) || yxdb || write)) common.format = named;
  }
  if (formatTakesGeometry(common.format) && !yxdb) {
    *status = usageError(name, QStringLiteral("GeoJSON is written by extraio yxdb only (it takes the geometries "
                                              "from SpatialObj fields)."));
    return true;
  }
  return false;
}

bool Command::readColumns(int* status) {
  if (!parser.isSet("columns")) return false;
  common.writer.columns = parser.value("columns").split(QLatin1Char(','));
  if (!common.writer.columns.contains(QString())) return false;
  *status = usageError(name, QString("--columns needs names separated by commas, not '%1'.").arg(parser.value("columns")));
  return true;
}

// An empty name would reach the file system as "" (Qt warns, the actions guess).
bool Command::refuseEmptyNames(int* status) {
  const char* argument = name == QLatin1String("yxdb")                                  ? "FILE"
                         : name == QLatin1String("cert") || name == QLatin1String("write") ? "INPUT"
                                                                                            : "ELEMENT";
  for (const char* option : {"output", "input", "plugin", "fields"}) {
    if (defined.contains(QLatin1String(option)) && parser.isSet(option) && parser.value(option).isEmpty()) {
      *status = usageError(name, QString("--%1 needs a name, not an empty text.").arg(QLatin1String(option)));
      return true;
    }
  }
  if (!parser.positionalArguments().contains(QString())) return false;
  *status = usageError(name, QString("An empty %1: give a file's name%2.")
                                 .arg(QLatin1String(argument), QLatin1String(name == "run" ? " or the element's text" : "")));
  return true;
}

bool Command::readOutputOptions(int* status) {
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

bool Command::number(const char* option, int least, int most, int* value, int* status) {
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

QString Command::givenForm(const QStringList& args, const QString& name) {
  for (int i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i) {
    QString arg = args[i].section(QLatin1Char('='), 0, 0);
    if (arg == "-" + name || arg == "--" + name) return arg;
  }
  return "--" + name;
}

RunOptions Command::runOptions() const {
  RunOptions options;
  options.format = common.format;
  options.writer = common.writer;
  options.quiet = common.quiet;
  return options;
}

int Command::run(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options, bool failed) {
  if (runJobs(jobs, options)) failed = true;
  for (const auto& job : jobs)
    if (!job->usageError.isEmpty()) return usageError(name, job->usageError);
  return failed ? 1 : 0;
}

bool Command::loadModule(ModuleHost* host) {
  if (common.plugin.isEmpty() ? host->loadDefault() : host->load(common.plugin)) {
    printMessage(host->error());
    return true;
  }
  return false;
}

}  // namespace extraio
