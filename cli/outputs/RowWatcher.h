// RowWatcher: sees every output row of a job before the row is written, in the job's thread
// (a check of the rows, such as FramedPemCheck).
#pragma once

class OneRow;

namespace extraio {

class RowWatcher {
 public:
  virtual ~RowWatcher() = default;
  virtual void see(const OneRow& row) = 0;
};

}  // namespace extraio
