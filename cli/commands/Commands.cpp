// runCommandLine: the subcommand chosen by the first argument, and extraio's own --help and
// --version.
#include "cli/commands/Commands.h"

#include "cli/commands/Command.h"
#include "cli/commands/Help.h"
#include "cli/commands/Subcommands.h"

namespace extraio {

// Compares arguments[1] with the known words and returns the handler's exit status unchanged. A
// list shorter than two holds no command, so that test must precede the access. Subcommands
// receive the whole list, program name included.
int runCommandLine(const QStringList& arguments) {
  if (arguments.size() < 2) return usageError(QString(), "Missing COMMAND.");
  const QString& first = arguments[1];
  if (first == "-h" || first == "--help" || first == "-help" || first == "help") return printOut(QString::fromUtf8(mainHelp));
  if (first == "--version" || first == "-version" || first == "-v") return printOut(versionText());
  if (first == "yxdb") return yxdbCommand(arguments);
  if (first == "cert") return certCommand(arguments);
  if (first == "run") return runElementCommand(arguments);
  if (first == "write") return writeCommand(arguments);
  // Must follow the known options, as they start with '-' too; only the wording differs from the
  // last line.
  if (first.startsWith(QLatin1Char('-'))) return usageError(QString(), QString("Unknown option '%1'.").arg(first));
  return usageError(QString(), QString("Unknown command '%1'.").arg(first));
}

}  // namespace extraio
