// One job's run in the calling thread, as runJobs' threads and runJob use it: rows written as text
// into a file (runWithFile) or handed to the job's target (runWithTarget).
#pragma once

#include <QString>
#include <atomic>
#include <cstdio>

#include "cli/parallel/JobRunner.h"

namespace extraio {

// Runs the job's action into file. True when the run failed; *writeError is the errno of a failed
// write (0 when every write succeeded), for the caller to report. With parallel.workers > 0, that
// many threads format the rows while the action runs. The run stops when stop is set (may be null).
bool runWithFile(Job* job, OutputFormat format, const WriterOptions& writerOptions, FILE* file,
                 const std::atomic<bool>* stop, const ParallelSettings& parallelSettings, int* writeError);

// A job whose rows go to its target: the target keeps them or not when the run is over. True when
// the run failed or the target did not keep the rows.
bool runWithTarget(Job* job, const std::atomic<bool>* stop);

// The system's text for an errno value.
QString errnoText(int error);

}  // namespace extraio
