// WriteSupport: the output's check and the writer's run.
#include "cli/commands/WriteSupport.h"

#include <memory>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/module/ModuleHost.h"
#include "cli/parallel/WriterRun.h"
#include "cli/process/Messages.h"

namespace extraio {

// Refuses a .yxdb output when no -o is given, then builds the writing action for that path and
// prints its element or runs it over the rows. writeYxdb does not repeat the check, so copyToYxdb
// makes it first, before loading the module.
bool checkYxdbOutput(const Command& command, int* status) {
  if (!command.common.output.isEmpty()) return false;
  *status = usageError(command.name, "A .yxdb file is written as a file, not to standard output: give it with -o OUT.yxdb.");
  return true;
}

int writeYxdb(Command* command, ModuleHost* host, const QString& recordInfo, RowSource* input,
              const std::function<bool()>& inputFailed, const std::function<void()>& inputError) {
  const QString target = absoluteInput(command->common.output);
  std::unique_ptr<ActionItem> writer(host->createAction(writeAlteryxElement(command->name, target, recordInfo)));
  if (!writer) {
    printMessage(host->error());
    return 1;
  }
  // Returns before runWriter, so --xml pulls no rows from input; -o is already the element's
  // target.
  if (command->common.xml) return writeXml(QString(), savedElement(writer.get(), command->name));
  const WriterRunReport report = runWriter(writer.get(), input, inputFailed);
  // The exit status comes from the report alone; copyToYxdb passes an empty inputError.
  if (inputFailed()) inputError();
  return report.failed ? 1 : 0;
}

}  // namespace extraio
