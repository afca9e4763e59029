// extraio: the command-line host of the BrixolanCPluginExtraIO module. It loads the module from
// beside itself (or --plugin PATH), makes an action from an XML element through the catalogue,
// runs it in the host's call order and writes its rows as CSV, TSV or JSON Lines (yxdb also as
// GeoJSON or into a SQLite database).
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands/Commands.h"
#include "cli/process/Interrupts.h"
#include "cli/process/Messages.h"

int main(int argc, char** argv) {
  extraio::installInterruptHandling();  // before any thread starts
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("extraio"));
  extraio::installLogHandler();
  int status = extraio::runCommandLine(QCoreApplication::arguments());
  // Standard output's last bytes and its close can fail too (a full disk, a file system that
  // reports at close).
  if (fclose(stdout) != 0) {
    int error = errno;
    extraio::checkBrokenPipe(error);
    extraio::printMessage(QStringLiteral("Could not write to standard output: ") +
                          QString::fromLocal8Bit(strerror(error)));
    if (status == 0) status = 1;
  }
  return status;
}
