// `extraio yxdb mixed.yxdb -o copy.yxdb` against its floor. The copy is built as the command
// builds it: the field list learnt by a fieldInfo run, the RecordInfo text made from it, a
// ReadAlteryx run (exact Int64 and FixedDecimal, hexadecimal bytes) feeding WriteAlteryx through
// ActionSource, run by runWriter. The floor reads the same file with ReadAlteryx (the same
// settings, a sink that only counts) and compresses its record bytes (the file's blocks
// decompressed in the setup) with liblzf's lzf_compress into 262144-byte blocks, one after the
// other. copy_over_floor is the copy's time over the floor's (aim: at most 1.3).
//
// Memory: extraio itself copies a file of 100,000 and one of 1,000,000 rows as a subprocess;
// maxrss_100k_MB and maxrss_1M_MB are its peak resident sizes (flat: about the same), read from
// its VmHWM while it runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <chrono>
#include <cstring>
#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

#include "bench/YxdbRecordData.h"
#include "bench/cli/BenchSetup.h"
#include "cli/module/ActionSource.h"
#include "cli/module/FieldList.h"
#include "cli/module/ModuleHost.h"
#include "cli/parallel/WriterRun.h"
#include "host/ActionRunner.h"
#include "tests/support/SampleYxdb.h"

extern char** environ;

namespace {

const int blockSize = 262144;

extraio::YxdbSettings exactSettings(const QString& path, bool fieldInfo) {
  extraio::YxdbSettings s;
  s.fileName = path;
  s.doBlob = s.exactInt64 = s.exactDecimal = true;
  s.fieldInfo = fieldInfo;
  return s;
}

struct Setup : BenchSetup {
  QString mixed, small, copy;
  std::vector<unsigned char> records;
  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    small = dir.filePath("mixed-100k.yxdb");
    copy = dir.filePath("copy.yxdb");
    ready = write(mixed, sampleMixed(1000000)) && write(small, sampleMixed(100000)) && loadModule();
    if (ready) records = yxdbRecordData(mixed);
    if (ready && records.empty()) std::fprintf(stderr, "cannot read the record data of %s\n", qPrintable(mixed));
    ready = ready && !records.empty();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One copy as the command makes it; seconds, or a negative number on failure.
double timedCopy() {
  Setup& s = setup();
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ActionItem> info(s.host.createAction(extraio::readAlteryxElement("bench", exactSettings(s.mixed, true))));
  extraio::FieldKinds kinds;
  if (!info || extraio::learnFieldKinds(info.get(), &kinds)) return -1;
  std::unique_ptr<ActionItem> reader(s.host.createAction(extraio::readAlteryxElement("bench", exactSettings(s.mixed, false))));
  std::unique_ptr<ActionItem> writer(
      s.host.createAction(extraio::writeAlteryxElement("bench", s.copy, extraio::recordInfoText(kinds.fields))));
  if (!reader || !writer) return -1;
  extraio::ActionSource input({reader.get()}, -1);
  const extraio::WriterRunReport report = extraio::runWriter(writer.get(), &input, [&] { return input.failed(); });
  return report.failed || report.rows != 1000000 ? -1 : seconds(start);
}

// Reading the file as the copy reads it, then compressing its record bytes block by block.
double timedFloor() {
  Setup& s = setup();
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ActionItem> reader(s.host.createAction(extraio::readAlteryxElement("bench", exactSettings(s.mixed, false))));
  if (!reader || runAction(reader.get(), nullptr).failed) return -1;
  std::vector<unsigned char> out(blockSize + blockSize / 16 + 64);
  size_t sum = 0;
  for (size_t at = 0; at < s.records.size(); at += blockSize) {
    const unsigned n = unsigned(std::min<size_t>(blockSize, s.records.size() - at));
    sum += lzf_compress(s.records.data() + at, n, out.data(), unsigned(out.size()));
  }
  benchmark::DoNotOptimize(sum);
  return seconds(start);
}

double floorSeconds = 0;

void BM_Floor(benchmark::State& state) {
  if (!setup().ready) return state.SkipWithError("no benchmark file or no module");
  double total = 0;
  for (auto _ : state) {
    const double t = timedFloor();
    if (t < 0) return state.SkipWithError("the read failed");
    total += t;
    state.SetIterationTime(t);
  }
  floorSeconds = total / double(state.iterations());
}

// The process's peak resident size (VmHWM) in kB, or -1 once it is gone.
long long highWaterKb(pid_t pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// extraio's peak resident size, in MB, copying the file; negative on failure. Read from its own
// VmHWM every 5 ms while it runs (a spawned child's ru_maxrss would count the parent's memory).
double peakMegabytes(const QString& input) {
  const QByteArray program = (QCoreApplication::applicationDirPath() + "/extraio").toLocal8Bit();
  const QByteArray in = input.toLocal8Bit(), out = setup().copy.toLocal8Bit();
  const char* argv[] = {program.constData(), "yxdb", in.constData(), "--format", "yxdb", "-o", out.constData(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  long long peak = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    peak = std::max(peak, highWaterKb(pid));
    usleep(5000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(peak) / 1024.0;
}

void BM_CopyToYxdb(benchmark::State& state) {
  if (!setup().ready) return state.SkipWithError("no benchmark file or no module");
  double total = 0;
  for (auto _ : state) {
    const double t = timedCopy();
    if (t < 0) return state.SkipWithError("the copy failed");
    total += t;
    state.SetIterationTime(t);
  }
  const double perRun = total / double(state.iterations());
  state.counters["rows/s"] = 1e6 / perRun;
  if (floorSeconds > 0) state.counters["copy_over_floor"] = perRun / floorSeconds;
  state.counters["maxrss_100k_MB"] = peakMegabytes(setup().small);
  state.counters["maxrss_1M_MB"] = peakMegabytes(setup().mixed);
}

BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyToYxdb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
