// What `extraio write` and `extraio yxdb --format yxdb` share: the check of the output (a file
// named with -o) and the run of the module's WriteAlteryx over the rows of an input.
#pragma once

#include <QString>
#include <functional>

#include "host/ActionItem.h"

namespace extraio {

class Command;
class ModuleHost;

// A usage error unless -o names a file (not standard output); true when refused.
bool checkYxdbOutput(const Command& command, int* status);

// Makes WriteAlteryx for -o with recordInfo (may be empty) and, with --xml, prints its element;
// else runs it over input. inputError is called when the input failed, to print why. Returns the
// exit status.
int writeYxdb(Command* command, ModuleHost* host, const QString& recordInfo, RowSource* input,
              const std::function<bool()>& inputFailed, const std::function<void()>& inputError);

}  // namespace extraio
