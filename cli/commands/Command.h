// Command: one subcommand's options. It holds the option table that every subcommand shares
// (--format, -o, --columns, --compression, --crlf, --quiet, --xml, --plugin, --help, --version), to which the
// subcommand adds its own; it parses the arguments, answers --help and --version, reads the
// shared options into Common and runs the subcommand's jobs.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/outputs/OutputFormats.h"
#include "cli/outputs/RowWriter.h"
#include "cli/parallel/JobRunner.h"

namespace extraio {

class ModuleHost;

// A usage error: the text and a hint to --help, printed as one line; returns the exit status, 2.
int usageError(const QString& command, const QString& text);
// "extraio VERSION\n".
QString versionText();
// Text for standard output (--help, --version, --xml); returns the exit status: 1 when it could
// not be written.
int printOut(const QString& text);

// The options that every subcommand has, read after parsing.
struct Common {
  OutputFormat format = OutputFormat::Csv;
  QString output;
  bool quiet = false;
  bool xml = false;
  QString plugin;  // empty: the first of modulePlaces() that exists
  QString compression;  // --compression (Parquet); empty: the default
  WriterOptions writer;
};

class Command {
 public:
  explicit Command(const QString& name);

  void add(const QStringList& names, const QString& valueName = QString());

  // Parses the arguments after the subcommand. True when the command is over already: a usage
  // error or --help, with the exit status in *status.
  bool parse(const QStringList& arguments, const char* help, bool withJobs, int* status);

  // Reads the option as a whole number from `least` to `most` into *value (left as it is when
  // the option is absent). True when it is no such number: a usage error, with *status set.
  bool number(const char* option, int least, int most, int* value, int* status);

  RunOptions runOptions() const;

  // Runs the jobs; the exit status: 2 when the rows do not fit the options (printed once as a
  // usage error), 1 when a run failed or `failed` is set already, else 0.
  int run(std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options, bool failed = false);
  // The same for a table output (a format without a RowFormat): it is made from settings and
  // attached to the jobs (inputs: each job's input), the jobs run, and it is closed.
  int runTables(std::vector<std::unique_ptr<Job>>& jobs, const QStringList& inputs,
                const TableOutputSettings& settings, const RunOptions& options, bool failed = false);
  // The settings of a table output of one file per input (Parquet): the files, the options, the
  // threads that encode (0: one per core).
  TableOutputSettings fileOutputSettings(const QStringList& files, int threads) const;

  // Loads the module from --plugin or its default place; true on failure, with the message printed.
  bool loadModule(ModuleHost* host);

  QString name;
  QCommandLineParser parser;
  QStringList defined;  // the names of the options added
  Common common;

 private:
  bool parseArguments(const QStringList& args, int* status);
  bool answerHelpOrVersion(const char* help, bool withJobs, int* status);
  bool readFormat(int* status);
  bool readColumns(int* status);
  bool refuseEmptyNames(int* status);
  bool readOutputOptions(int* status);
  bool readParquetOptions(int* status);
  // The argument as the user wrote it for an option the parser took as `name`: "-quiett" or
  // "--quiett" (a value after '=' left out).
  static QString givenForm(const QStringList& args, const QString& name);
};

}  // namespace extraio
