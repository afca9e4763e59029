// extraio's subcommands: yxdb, cert and run, and the top-level --help and --version. Each takes
// the program's arguments and returns the exit status: 0 the runs succeeded, 1 a run failed, 2 a
// usage error (printed as one line with a hint).
#pragma once

#include <QStringList>

namespace extraio {

int runCommandLine(const QStringList& arguments);

}  // namespace extraio
