// The progress line's text, and whether it may be drawn.
#include "cli/parallel/Progress.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace extraio {

namespace {

// Whether descriptors a and b are one and the same terminal.
bool sameTerminal(int a, int b) {
  struct stat sa, sb;
  if (!isatty(a) || !isatty(b) || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // st_rdev is the number of the terminal device itself, so descriptors opened separately on one
  // terminal still match.
  return sa.st_rdev == sb.st_rdev;
}

}  // namespace

QString progressText(const std::vector<std::unique_ptr<Job>>& jobs, double seconds) {
  long long rows = 0;
  double completion = 0;
  bool known = true;
  int done = 0;
  for (const auto& job : jobs) {
    rows += job->rows.load(std::memory_order_relaxed);
    // A finished job counts as a whole one whatever its last completion was, and skips the
    // hasCompletion test, so it no longer hides the percentage.
    if (job->done) {
      ++done;
      completion += 1;
      continue;
    }
    float c = job->completion.load(std::memory_order_relaxed);
    known = known && job->hasCompletion;
    completion += c < 0 ? 0 : c > 1 ? 1 : c;
  }
  QString text;
  if (jobs.size() > 1) text += QString("%1/%2 files  ").arg(done).arg(jobs.size());
  // Each job weighs the same whatever its size: one done and one at 0.5 give 1.5 / 2, shown as
  // 75.0%.
  if (known) text += QString("%1%  ").arg(100.0 * completion / static_cast<double>(jobs.size()), 0, 'f', 1);
  text += QString("%1 rows  %2 rows/s").arg(rows).arg(static_cast<long long>(rows / seconds));
  return text;
}

bool progressFits(const std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options) {
  if (!isatty(fileno(stderr))) return false;
  if (options.discardOutput) return true;
  // The first job bound for standard output settles the answer, since all such jobs share that one
  // descriptor.
  for (const auto& job : jobs)
    if (job->outputPath.isEmpty() && !job->target) return !sameTerminal(fileno(stdout), fileno(stderr));
  return true;
}

}  // namespace extraio
