// WriterRun: a run of the module's WriteAlteryx over an input in the calling thread, as `extraio
// write` and `extraio yxdb --format yxdb` use it. The action writes and renames its file itself;
// the rows it hands on are only counted.
//
// The action takes the end of its input as the end of the file, so an input that fails (a CSV
// error, a .yxdb file that breaks off) must not simply end: the run then hands the action a row
// that it refuses, so that the target stays as it was (the action's message about that row is not
// shown; the input's own is the caller's to print). An interrupt (SIGINT, SIGTERM) stops the run
// after the row being written, so that the action is cleaned up and removes its temporary file
// before the process ends (see Interrupts.h).
#pragma once

#include <functional>

#include "host/ActionItem.h"

namespace extraio {

struct WriterRunReport {
  bool failed = false;  // the action or the input failed, or the run was stopped
  long long rows = 0;
};

// Runs writer (not owned) over input; inputFailed tells, once the input has no more rows, whether
// it ended by a failure.
WriterRunReport runWriter(ActionItem* writer, RowSource* input, const std::function<bool()>& inputFailed);

}  // namespace extraio
