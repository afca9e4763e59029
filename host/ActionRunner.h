// ActionRunner: runs one action in the host's call order and hands each output row to a sink.
// Tests and the command-line host share it, so the call order lives in one place.
#pragma once

#include "host/ActionItem.h"
#include "host/HostExport.h"

// Receives the rows of output pin 0. takeRow returns true to stop the run early (the runner then
// calls cleanUp and reports the run as failed).
class BRIXOLAN_CORE_EXPORT RowSink {
 public:
  virtual ~RowSink();
  virtual bool takeRow(ActionItem* action, const OneRow& row) = 0;
};

struct RunReport {
  bool failed;          // prepareRun refused, the action failed, or the sink stopped the run
  bool prepareFailed;   // prepareRun returned true
  long long rows;       // rows handed to the sink
  long long calls;      // run function calls
};

// The same call order taken one output row at a time, for a caller that pulls the rows (one
// action feeding another as a stream):
//   ActionSteps steps(action);
//   if (steps.start()) ... refused;
//   while (const OneRow* row = steps.next()) ... (valid until the next call) ...
//   RunReport report = steps.finish();   // cleanUp; also from the destructor
class BRIXOLAN_CORE_EXPORT ActionSteps {
 public:
  explicit ActionSteps(ActionItem* action) : action(action) {}
  ~ActionSteps();
  ActionSteps(const ActionSteps&) = delete;
  ActionSteps& operator=(const ActionSteps&) = delete;

  // Resets the flags, setRunFunction, prepareRun; true when the run cannot start.
  bool start();
  // Calls the run function until it has an output row (returned) or is done (null).
  const OneRow* next();
  // Ends the run (cleanUp, once) and reports it; stopped: the caller ended it early.
  RunReport finish(bool stopped = false);

 private:
  ActionItem* action;
  RunReport report{false, false, 0, 0};
  bool started = false;
  bool ended = false;
  bool rowOut = false;  // a row was handed out: cleared before the next call
};

// setRunFunction, prepareRun, runFunction until true, cleanUp. Resets errorFlag and statusCode
// first. sink may be null (rows are then only counted). When prepareRun refuses, the run never
// starts: neither the run function nor cleanUp is called. A null run function ends the run as
// failed (cleanUp is still called).
BRIXOLAN_CORE_EXPORT RunReport runAction(ActionItem* action, RowSink* sink);
