// runAction: the host's call order around one action, and the hand-over of its output rows.
//
// When prepareRun refuses, the run never starts: neither the run function nor cleanUp is called.
#include "host/ActionRunner.h"

RowSink::~RowSink() {}

ActionSteps::~ActionSteps() {
  if (started && !ended) finish(true);
}

bool ActionSteps::start() {
  if (!action) {
    report.failed = true;
    ended = true;
    return true;
  }
  action->errorFlag = false;
  if (action->runStatus) action->runStatus->statusCode = 0;
  action->clearRowReady(0);

  action->setRunFunction();
  if (action->prepareRun()) {
    report.failed = true;
    report.prepareFailed = true;
    ended = true;
    return true;
  }
  started = true;
  return false;
}

const OneRow* ActionSteps::next() {
  if (!started || ended) return nullptr;
  if (rowOut) {
    action->clearRowReady(0);
    rowOut = false;
  }
  for (;;) {
    // A run function may install another; the current one is read before every call.
    RunFunction run = action->runFunction;
    if (!run) {
      finish(true);
      return nullptr;
    }
    ++report.calls;
    if (run(action)) {
      action->clearRowReady(0);
      return nullptr;
    }
    if (action->isRowReadyForOutput(0)) {
      ++report.rows;
      rowOut = true;
      return action->getOutputRowForOutputPin(0);
    }
  }
}

RunReport ActionSteps::finish(bool stopped) {
  if (!started || ended) return report;
  ended = true;
  if (rowOut) action->clearRowReady(0);
  action->cleanUp();
  report.failed = report.failed || stopped || action->errorFlag ||
                  (action->runStatus && action->runStatus->statusCode == 5);
  return report;
}

RunReport runAction(ActionItem* action, RowSink* sink) {
  ActionSteps steps(action);
  if (steps.start()) return steps.finish();
  bool stopped = false;
  while (const OneRow* row = steps.next()) {
    if (sink && sink->takeRow(action, *row)) {
      stopped = true;
      break;
    }
  }
  return steps.finish(stopped);
}
