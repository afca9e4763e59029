// ActionSource: the host's call order, one output row at a time, over a list of actions.
#include "cli/module/ActionSource.h"

namespace extraio {

ActionSource::ActionSource(const std::vector<ActionItem*>& actions, long long limit) : actions(actions), limit(limit) {}

ActionSource::~ActionSource() {
  // A chain that ends early (the reading action stopped) cleans up the action it was reading.
  if (started) finishCurrent(false);
}

float ActionSource::completion() const {
  if (current >= static_cast<int>(actions.size())) return 1.0f;
  return started ? actions[current]->computeCompletion() : 0.0f;
}

void ActionSource::finishCurrent(bool failed) {
  ActionItem* action = actions[current];
  action->clearRowReady(0);
  action->cleanUp();
  started = false;
  if (failed) failure = true;
}

const OneRow* ActionSource::fromCurrent() {
  ActionItem* action = actions[current];
  if (!started) {
    action->errorFlag = false;
    if (action->runStatus) action->runStatus->statusCode = 0;
    action->setRunFunction();
    if (action->prepareRun()) {
      failure = true;
      return nullptr;
    }
    started = true;
    rows = 0;
  }
  if (limit >= 0 && rows >= limit) {
    finishCurrent(false);
    return nullptr;
  }
  action->clearRowReady(0);
  for (;;) {
    RunFunction run = action->runFunction;
    if (!run || run(action)) {
      finishCurrent(!run || action->errorFlag || (action->runStatus && action->runStatus->statusCode == 5));
      return nullptr;
    }
    if (action->isRowReadyForOutput(0)) {
      ++rows;
      return action->getOutputRowForOutputPin(0);
    }
  }
}

const OneRow* ActionSource::nextRow() {
  while (!failure && current < static_cast<int>(actions.size())) {
    if (const OneRow* row = fromCurrent()) return row;
    if (failure) return nullptr;
    ++current;
  }
  return nullptr;
}

}  // namespace extraio
