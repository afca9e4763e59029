// runAction: the host's call order around one action, and the hand-over of its output rows.
//
// When prepareRun refuses, the run never starts: neither the run function nor cleanUp is called.
#include "host/ActionRunner.h"

RowSink::~RowSink() {}

RunReport runAction(ActionItem* action, RowSink* sink) {
  RunReport report{false, false, 0, 0};
  if (!action) {
    report.failed = true;
    return report;
  }
  action->errorFlag = false;
  if (action->runStatus) action->runStatus->statusCode = 0;
  action->clearRowReady(0);

  action->setRunFunction();
  if (action->prepareRun()) {
    report.failed = true;
    report.prepareFailed = true;
    return report;
  }

  bool stopped = false;
  for (;;) {
    // A run function may install another; the current one is read before every call.
    RunFunction run = action->runFunction;
    if (!run) {
      stopped = true;
      break;
    }
    ++report.calls;
    const bool done = run(action);
    if (done) {
      action->clearRowReady(0);
      break;
    }
    if (action->isRowReadyForOutput(0)) {
      ++report.rows;
      const OneRow* row = action->getOutputRowForOutputPin(0);
      if (sink && sink->takeRow(action, *row)) stopped = true;
      action->clearRowReady(0);
      if (stopped) break;
    }
  }
  action->cleanUp();

  report.failed = stopped || action->errorFlag ||
                  (action->runStatus && action->runStatus->statusCode == 5);
  return report;
}
