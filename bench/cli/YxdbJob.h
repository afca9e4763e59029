// The job that `extraio yxdb FILE -o OUT` makes of one file, for the benchmarks that run extraio's
// jobs: the records run with the given settings, its blocks read ahead when the threads leave a
// core for them (as extraio decides), and the fieldInfo run that tells the column kinds first.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "cli/module/ModuleHost.h"
#include "cli/parallel/JobRunner.h"

inline std::vector<std::unique_ptr<extraio::Job>> yxdbJob(extraio::ModuleHost& host, extraio::YxdbSettings settings,
                                                          const QString& output, int threads) {
  settings.readAhead = extraio::readAheadFits(threads, 1);
  std::vector<std::unique_ptr<extraio::Job>> jobs;
  jobs.emplace_back(new extraio::Job);
  jobs.back()->action = host.createAction(extraio::readAlteryxElement("bench", settings));
  settings.fieldInfo = true;
  settings.readAhead = false;
  jobs.back()->kindsAction = host.createAction(extraio::readAlteryxElement("bench", settings));
  jobs.back()->outputPath = output;
  return jobs;
}
