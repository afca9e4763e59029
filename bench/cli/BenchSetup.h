// BenchSetup: what the extraio benchmarks start from: sample .yxdb files written into a temporary
// directory, and the module loaded from beside the program, as extraio loads it. A benchmark's
// own setup derives from it and sets ready when its files are written and the module is loaded:
//   ready = write(mixed, sampleMixed(1000000)) && loadModule();
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "cli/module/ModuleHost.h"
#include "tests/support/YxdbWriter.h"

struct BenchSetup {
  QTemporaryDir dir;
  extraio::ModuleHost host;
  bool ready = false;

  // Writes the file; false, after saying so on stderr, when it cannot be written.
  bool write(const QString& path, const YxdbWriter& contents) {
    if (contents.writeFile(path)) return true;
    std::fprintf(stderr, "cannot write the benchmark file %s\n", qPrintable(path));
    return false;
  }

  // Loads the module from beside the program; false, after saying why on stderr, when it fails.
  bool loadModule() {
    if (!host.load(extraio::defaultModulePath())) return true;
    std::fprintf(stderr, "%s\n", qPrintable(host.error()));
    return false;
  }
};

// The benchmarks' main: a QCoreApplication (the module path is taken from the program's
// directory), then Google Benchmark with the command line; registerMore adds benchmarks that
// are made at run time.
inline int runBenchmarks(int argc, char** argv, void (*registerMore)() = nullptr) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (registerMore) registerMore();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
