// WriterRun: the writer's run with a sink that counts its rows and stops it on an interrupt, and
// an input that turns a failure into a row the writer refuses.
#include "cli/parallel/WriterRun.h"

#include <atomic>

#include "cli/process/Interrupts.h"
#include "cli/process/Messages.h"
#include "host/ActionRunner.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

class CountingSink : public RowSink {
 public:
  explicit CountingSink(const std::atomic<bool>* stop) : stop(stop) {}
  bool takeRow(ActionItem*, const OneRow&) override {
    ++rows;
    return (rows & 1023) == 0 && stop->load(std::memory_order_relaxed);
  }
  long long rows = 0;

 private:
  const std::atomic<bool>* stop;
};

// The input's rows; after a failure, or once the run is to stop (an interrupt: a producer on
// standard input that is interrupted too ends the input), a row of no column, which the writer
// refuses (its columns changed, or it has none), with the writer's message muted.
class GuardedInput : public RowSource {
 public:
  GuardedInput(RowSource* input, const std::function<bool()>& inputFailed, const std::atomic<bool>* stop)
      : input(input), inputFailed(inputFailed), stop(stop) {}
  const OneRow* nextRow() override {
    if (!stop->load()) {
      if (const OneRow* row = input->nextRow()) return row;
      if (!inputFailed() && !stop->load()) return nullptr;
    }
    failed = true;
    muteActionMessages(true);
    return &broken;
  }
  bool failed = false;

 private:
  RowSource* input;
  std::function<bool()> inputFailed;
  const std::atomic<bool>* stop;
  OneRow broken;
};

}  // namespace

WriterRunReport runWriter(ActionItem* writer, RowSource* input, const std::function<bool()>& inputFailed) {
  std::atomic<bool> stop{false};
  const int token = beginStoppableRun(&stop);
  CountingSink sink(&stop);
  GuardedInput guarded(input, inputFailed, &stop);
  writer->connectInputPin(0, &guarded);
  const RunReport report = runAction(writer, &sink);
  muteActionMessages(false);
  endStoppableRun(token);
  WriterRunReport result;
  result.failed = report.failed || guarded.failed;
  result.rows = sink.rows;
  return result;
}

}  // namespace extraio
