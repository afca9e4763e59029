// The progress line of runJobs: the files done, how far the run is, the rows and their rate.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "cli/parallel/JobRunner.h"

namespace extraio {

// "2/5 files  40.0%  1200 rows  600 rows/s" after `seconds` (the files only for several jobs, the
// percentage only when every running job tells how far it is).
QString progressText(const std::vector<std::unique_ptr<Job>>& jobs, double seconds);

// The progress line is drawn on stderr when it is a terminal and no rows go to that terminal
// (they go to files, or standard output is elsewhere), as curl and pv do: drawn among the rows,
// it would end up in the data that someone copies from the screen.
bool progressFits(const std::vector<std::unique_ptr<Job>>& jobs, const RunOptions& options);

}  // namespace extraio
