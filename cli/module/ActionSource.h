// ActionSource: one action's output rows as the input rows of another, so that two actions run as
// one chain (ReadAlteryx feeding WriteAlteryx for `extraio yxdb --format yxdb`). The first row
// asked for sets up the action (setRunFunction, prepareRun); each next row calls its run function
// until it hands a row over or ends; at its end, or after the row limit, it is cleaned up. Several
// actions are read one after the other, their rows appended.
#pragma once

#include <vector>

#include "host/ActionItem.h"

namespace extraio {

class ActionSource : public RowSource {
 public:
  // The actions are not owned; limit: at most that many rows from each, -1 for all.
  ActionSource(const std::vector<ActionItem*>& actions, long long limit);
  ~ActionSource() override;

  const OneRow* nextRow() override;
  // An action failed (its messages are logged): the rows ended early.
  bool failed() const { return failure; }
  // The action that the last row came from, by its index.
  int actionNumber() const { return current; }
  // How far the current action is, 0 to 1 (its own computeCompletion).
  float completion() const;

 private:
  const OneRow* fromCurrent();
  void finishCurrent(bool failed);

  std::vector<ActionItem*> actions;
  long long limit;
  int current = 0;
  bool started = false;  // the current action is set up
  long long rows = 0;    // rows of the current action
  bool failure = false;
};

}  // namespace extraio
