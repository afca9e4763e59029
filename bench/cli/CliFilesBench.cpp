// Several files at once: extraio itself (the program beside this one) run on eight files of one
// table with the default --jobs (every core) and with --jobs 8, its rows to standard output, which
// is /dev/null. The tables are the benchmarks' own (1,000,000 rows of mixed types, 2,000,000 of
// numbers, 1,000,000 of texts), written once into a temporary directory; the eight inputs are links
// to that file. Each repetition runs the program once; counters: peak_MB, the child's peak
// resident memory (its ru_maxrss; at most 64 is the aim for any --jobs and any count of files),
// and cpu_s, the user and system time of all its threads. The time shown is the wall time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/cli/BenchSetup.h"
#include "tests/support/SampleYxdb.h"

namespace {

enum class Table { Mixed, Numbers, Texts };

struct Setup : BenchSetup {
  QString files[3];
  QString program;

  Setup() {
    const char* names[] = {"mixed", "numbers", "texts"};
    ready = true;
    for (int t = 0; t < 3 && ready; ++t) {
      const QString file = dir.filePath(QString("%1.yxdb").arg(names[t]));
      ready = write(file, t == 0 ? sampleMixed(1000000) : t == 1 ? sampleNumbers(2000000) : sampleTexts(1000000));
      for (int i = 1; i <= 8 && ready; ++i)
        ready = QFile::link(file, dir.filePath(QString("%1-%2.yxdb").arg(names[t]).arg(i)));
      files[t] = names[t];
    }
    program = QCoreApplication::applicationDirPath() + "/extraio";
    if (!QFile::exists(program)) {
      std::fprintf(stderr, "no extraio beside the benchmark\n");
      ready = false;
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMB = 0;
};

// Runs the program with these arguments, standard output to /dev/null.
ChildRun runChild(const std::vector<std::string>& args) {
  ChildRun run;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakMB = usage.ru_maxrss / 1024.0;
  return run;
}

void eightFiles(benchmark::State& state, Table table) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark files or no extraio");
    return;
  }
  const int jobs = static_cast<int>(state.range(0));  // 0: the default
  std::vector<std::string> args = {s.program.toStdString(), "yxdb"};
  const QString name = s.files[static_cast<int>(table)];
  for (int i = 1; i <= 8; ++i) args.push_back(s.dir.filePath(QString("%1-%2.yxdb").arg(name).arg(i)).toStdString());
  if (jobs > 0) {
    args.push_back("--jobs");
    args.push_back(std::to_string(jobs));
  }
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    ChildRun run = runChild(args);
    if (!run.ok) {
      state.SkipWithError("extraio failed");
      return;
    }
    if (run.peakMB > peak) peak = run.peakMB;
    cpu += run.cpuSeconds;
    state.SetIterationTime(run.seconds);
  }
  state.counters["peak_MB"] = peak;
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_EightMixed(benchmark::State& state) { eightFiles(state, Table::Mixed); }
void BM_EightNumbers(benchmark::State& state) { eightFiles(state, Table::Numbers); }
void BM_EightTexts(benchmark::State& state) { eightFiles(state, Table::Texts); }

// --jobs: 0 is the default (every core).
BENCHMARK(BM_EightMixed)->ArgName("jobs")->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EightNumbers)->ArgName("jobs")->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EightTexts)->ArgName("jobs")->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
