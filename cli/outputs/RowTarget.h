// RowTarget: where a job's rows go when they are not written out as text, such as a table of a
// SQLite database. The job's thread tells it that the run starts, hands it every row of the run,
// then tells it once that the run is over; the target may stop the run when it cannot take more.
#pragma once

class OneRow;

namespace extraio {

struct FieldKinds;

class RowTarget {
 public:
  virtual ~RowTarget() = default;

  // The run starts; kinds are the file's field kinds when they are known (null otherwise) and
  // stay valid until finish.
  virtual void begin(const FieldKinds* kinds) = 0;

  // Takes one row; its cells are valid during the call only. True stops the run: the target
  // cannot go on (finish then reports why).
  virtual bool takeRow(const OneRow& row) = 0;

  // The run is over: runFailed when the action failed or the run was stopped. outputRow is the
  // action's output row, whose columns stand for a run of no rows. Keeps the rows only when the
  // run succeeded; true when the rows are not kept for a reason of the target's own, after
  // printing that reason.
  virtual bool finish(bool runFailed, const OneRow& outputRow) = 0;
};

}  // namespace extraio
