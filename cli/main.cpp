// extraio: the command-line host of the BrixolanCPluginExtraIO module. It loads the module from
// beside itself (or --plugin PATH), makes an action from an XML element through the catalogue,
// runs it in the host's call order and writes its rows as CSV, TSV or JSON Lines (yxdb also as
// GeoJSON or into a SQLite database).
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/commands/Commands.h"
#include "cli/process/Interrupts.h"
#include "cli/process/Messages.h"
#include "cli/process/StandardStreams.h"

namespace {

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("extraio"));
  extraio::installLogHandler();
  return extraio::runCommandLine(QCoreApplication::arguments());
}

}  // namespace

int main(int argc, char** argv) {
  extraio::holdClosedStandardStreams();  // before anything opens a file
  extraio::installInterruptHandling();  // before any thread starts
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    extraio::endForOutOfMemory();
  }
  // Standard output's last bytes and its close can fail too (a full disk, a file system that
  // reports at close).
  if (fclose(stdout) != 0) {
    int error = errno;
    extraio::checkBrokenPipe(error);
    extraio::printMessage(extraio::standardOutputFailure(error));
    if (status == 0) status = 1;
  }
  return status;
}
