// extraio: the command-line host of the BrixolanCPluginExtraIO module. It loads the module from
// beside itself (or --plugin PATH), makes an action from an XML element through the catalogue,
// runs it in the host's call order and writes its rows as CSV, TSV or JSON Lines.
#include <QCoreApplication>

#include "cli/Commands.h"
#include "cli/Messages.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("extraio"));
  extraio::installLogHandler();
  return extraio::runCommandLine(QCoreApplication::arguments());
}
