// Command: the shared option table, its parsing in steps, and running a subcommand's jobs.
#include "cli/commands/Command.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>

#include "cli/commands/Help.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/process/Messages.h"
#include "cli/process/StandardStreams.h"

#ifndef EXTRAIO_VERSION
// Must be a string literal, with its quotes: versionText joins it to its neighbours by literal
// concatenation.
#  define EXTRAIO_VERSION "0"
#endif

namespace extraio {

namespace {

// The edit distance of two names, a swap of two neighbours counting as one edit (optimal string
// alignment): "fromat" is one edit from "format".
int editDistance(const QString& a, const QString& b) {
  const int n = a.size(), m = b.size();
  // d[i][j] is the distance between the first i letters of a and the first j of b, hence one more
  // row and column than letters; row 0 and column 0 are pure insertions and deletions.
  std::vector<std::vector<int>> d(static_cast<size_t>(n + 1), std::vector<int>(static_cast<size_t>(m + 1)));
  for (int i = 0; i <= n; ++i) d[i][0] = i;
  for (int j = 0; j <= m; ++j) d[0][j] = j;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap builds on the cell two back on both sides. For "fromat" and "format" at i = j = 3,
      // "ro" against "or" gives d[1][1] + 1 = 1, where single edits alone would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// The one long option close to an unknown name (one edit for names of up to four letters, two
// for longer ones); empty when none is, or when several are equally close.
QString closestOption(const QString& unknown, const QStringList& options) {
  const int most = unknown.size() <= 4 ? 1 : 2;
  QString closest;
  // Starts one past the limit, so an option at distance most + 1 can only set tie, never closest,
  // and the result stays empty either way.
  int best = most + 1;
  bool tie = false;
  for (const QString& option : options) {
    // One-letter names such as "o" and "h" would be near to any short typo, so they are not
    // suggested.
    if (option.size() < 2) continue;
    const int distance = editDistance(unknown, option);
    if (distance < best) {
      best = distance;
      closest = option;
      tie = false;
    } else if (distance == best) {
      // A later option that is strictly closer clears the tie again, so only a tie at the smallest
      // distance found suppresses the suggestion.
      tie = true;
    }
  }
  return tie ? QString() : closest;
}

}  // namespace

// Returns 2, which sets wrong usage apart from the 1 that run and printOut return for failures. An
// empty command name points the hint at the general help.
int usageError(const QString& command, const QString& text) {
  QString hint = command.isEmpty() ? QStringLiteral("extraio --help") : "extraio " + command + " --help";
  printMessage(QString("%1 Try '%2'.").arg(text, hint));
  return 2;
}

QString versionText() { return QStringLiteral("extraio " EXTRAIO_VERSION "\n"); }

int printOut(const QString& text) {
  // True means the write failed; errno is read at once, before another call can change it.
  if (writeStandardOutput(text.toUtf8())) {
    printMessage(standardOutputFailure(errno));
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
  add({"compression"}, "CODEC");
  add({"xml"});
  add({"pretty"});
  add({"plugin"}, "PATH");
  add({"h", "help"});
  add({"version"});
}

// An empty valueName makes the option a plain switch. The names are also kept in defined, which
// closestOption searches and refuseEmptyNames consults, so an option added to the parser directly
// would be missed by both.
void Command::add(const QStringList& names, const QString& valueName) {
  parser.addOption(QCommandLineOption(names, QString(), valueName));
  defined += names;
}

// Each step returns true when the command is over, with *status set, and the || chain then skips
// the rest. The order matters: help is answered before any value is checked, readFormat settles
// common.format before readOutputOptions tests --crlf and --pretty against it, and
// refuseEmptyNames runs before an empty output comes to mean standard output.
bool Command::parse(const QStringList& arguments, const char* help, bool withJobs, int* status) {
  QStringList args = arguments;
  // Index 0 stays, because QCommandLineParser takes the first entry for the program's name. The
  // list must hold at least two entries.
  args.removeAt(1);  // the subcommand
  return parseArguments(args, status) || answerHelpOrVersion(help, withJobs, status) || readFormat(status) ||
         readColumns(status) || refuseEmptyNames(status) || readOutputOptions(status);
}

bool Command::parseArguments(const QStringList& args, int* status) {
  if (parser.parse(args)) return false;
  QStringList unknown = parser.unknownOptionNames();
  QString text = parser.errorText();
  // Without unknown names the failure is of another kind, such as a missing value, and the
  // parser's own text is printed. Of several unknown options only the first is reported.
  if (!unknown.isEmpty()) {
    const QString close = closestOption(unknown[0], defined);
    text = QString("Unknown option '%1'").arg(givenForm(args, unknown[0])) +
           (close.isEmpty() ? QStringLiteral(".") : QString(": did you mean --%1?").arg(close));
  }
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
    // named is read only after formatOfName has accepted the name, so it is not used unset.
    if (write && !(formatOfName(f, &named) && named == OutputFormat::Yxdb)) {
      *status = usageError(name, QString("extraio write writes .yxdb files only, not '%1'.").arg(f));
      return true;
    }
    if (!formatOfName(f, &named) || (!yxdb && !write && !formatForEveryCommand(named))) {
      *status = usageError(name, QString("--format must be %1, not '%2'.").arg(formatNames(!yxdb), f));
      return true;
    }
    common.format = named;
  } else if (parser.isSet("output") && !parser.isSet("xml") && !QFileInfo(parser.value("output")).isDir()) {
    // An extension names the format; one that names none that the command writes is refused
    // rather than written as CSV. A name without one (a device, a pipe) gets CSV.
    const QString output = parser.value("output");
    OutputFormat named;
    const bool known = formatOfFileName(output, &named) && (yxdb || write || formatForEveryCommand(named));
    if (known) {
      common.format = named;
    } else if (!write && !QFileInfo(output).suffix().isEmpty()) {
      *status = usageError(name, QString("-o '%1' names no format that extraio %2 writes: give --format %3, or an -o "
                                         "ending in %4.")
                                     .arg(output, name, formatNames(!yxdb), formatExtensions(!yxdb)));
      return true;
    }
  }
  // Needed after both branches: for write, the extension branch accepts a known format without
  // asking formatForEveryCommand.
  if (formatTakesGeometry(common.format) && !yxdb) {
    *status = usageError(name, QStringLiteral("GeoJSON is written by extraio yxdb only (it takes the geometries "
                                              "from SpatialObj fields)."));
    return true;
  }
  return false;
}

bool Command::readColumns(int* status) {
  if (!parser.isSet("columns")) return false;
  // split keeps empty parts, so "A,,B", "A," and an empty value each yield an empty name and are
  // refused below. Names are not trimmed: "A, B" asks for "A" and " B".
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
    // Only some subcommands define "input" and "fields", and Qt warns when isSet is asked about an
    // undefined option, so defined is looked at first.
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
  // From here on an empty common.output stands for standard output, whether -o was left out or
  // given as "-"; readParquetOptions relies on this.
  if (common.output == QLatin1String("-")) common.output.clear();  // standard output
  common.writer.crlf = parser.isSet("crlf");
  if (common.writer.crlf && common.format != OutputFormat::Csv) {
    *status = usageError(name, QString("--crlf is for CSV only, not for --format %1.").arg(formatName(common.format)));
    return true;
  }
  common.writer.pretty = parser.isSet("pretty");
  if (common.writer.pretty && !formatIndents(common.format)) {
    *status = usageError(name, QString("--pretty is for --format json, not for --format %1.").arg(formatName(common.format)));
    return true;
  }
  common.quiet = parser.isSet("quiet");
  common.xml = parser.isSet("xml");
  common.plugin = parser.value("plugin");
  // Comes last because it reads common.output and common.xml, set above.
  return readParquetOptions(status);
}

// A Parquet file ends in a footer that points back at its pages: it is written to a file, never to
// standard output.
bool Command::readParquetOptions(int* status) {
  // The first check that matches gives the message. The last two are waived for --xml, which
  // prints an element and writes no Parquet file.
  const bool parquet = common.format == OutputFormat::Parquet;
  const char* error = nullptr;
  common.compression = parser.value("compression");
  if (parser.isSet("compression") && !parquet)
    error = "--compression is for --format parquet.";
  else if (parser.isSet("compression") && common.compression != "zstd" && common.compression != "snappy" &&
           common.compression != "none")
    error = "--compression must be zstd, snappy or none.";
  else if (parquet && common.output.isEmpty() && !common.xml)
    error = "--format parquet writes a file, not standard output (its footer points back into the file): "
            "give it with -o FILE.";
  else if (parquet && !common.writer.columns.isEmpty() && !common.xml)
    error = "--columns is for the text formats, not for --format parquet.";
  if (!error) return false;
  *status = usageError(name, error);
  return true;
}

TableOutputSettings Command::fileOutputSettings(const QStringList& files, int threads) const {
  TableOutputSettings settings;
  settings.files = files;
  settings.codec = common.compression;
  // A count of 0 or less means one thread per processor; max covers idealThreadCount returning -1
  // when it cannot tell.
  settings.threads = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
  return settings;
}

int Command::runTables(std::vector<std::unique_ptr<Job>>& jobs, const QStringList& inputs,
                       const TableOutputSettings& settings, const RunOptions& options, bool failed) {
  std::unique_ptr<TableOutput> output = makeTableOutput(common.format, settings);
  // A failed attach ends the command before any job has run.
  if (output->attach(jobs, inputs)) return 1;
  const int exit = run(jobs, options, failed);
  // close stands first in the condition so that it is called even after a failed run. Its failure
  // turns 0 into 1 but leaves an earlier 1 or 2 as it is.
  return output->close() && exit == 0 ? 1 : exit;
}

// When the option is absent *value is left alone, so the caller's default holds. True means a
// usage error was printed.
bool Command::number(const char* option, int least, int most, int* value, int* status) {
  if (!parser.isSet(option)) return false;
  bool ok = false;
  // Read as 64 bits so that 3000000000 is seen as too large for an int and refused, not wrapped;
  // text that is no whole number clears ok.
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
  // Starts after the program's name and stops at "--", behind which arguments are inputs. The part
  // before "=" is compared, so "-fromat=csv" is reported as "-fromat", with the dashes the user
  // typed.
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

// failed brings in trouble from before the run, such as an input certCommand refused, so the
// status is 1 even if the jobs succeed. A job's usage error outranks that with 2, and only the
// first one is printed.
int Command::run(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options, bool failed) {
  if (runJobs(jobs, options)) failed = true;
  for (const auto& job : jobs)
    if (!job->usageError.isEmpty()) return usageError(name, job->usageError);
  return failed ? 1 : 0;
}

bool Command::loadModule(ModuleHost* host) {
  // Both load calls return true on failure, and so does this method.
  if (common.plugin.isEmpty() ? host->loadDefault() : host->load(common.plugin)) {
    printMessage(host->error());
    return true;
  }
  return false;
}

}  // namespace extraio
