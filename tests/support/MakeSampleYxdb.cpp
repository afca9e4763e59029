// make-sample-yxdb: writes a sample .yxdb file.
//   make-sample-yxdb OUT.yxdb [rows]   all 17 field types (default 300 rows)
//   make-sample-yxdb --mixed N OUT     the benchmark's mixed-type file
//   make-sample-yxdb --numbers N OUT   the benchmark's numbers-only file
//   make-sample-yxdb --texts N OUT     the benchmark's texts-only file
//   make-sample-yxdb --measures N OUT  the benchmark's full-width measurements
//   make-sample-yxdb --polygons N OUT  the benchmark's polygons (SpatialObj, six decimals)
//   make-sample-yxdb --help            this usage on standard output
// An output name that starts with '-' comes after "--", so that a mistyped option never becomes
// a file of its name.
#include <QString>
#include <QStringList>
#include <cstdio>

#include "tests/support/SampleYxdb.h"

static const char usageText[] =
    "usage: make-sample-yxdb [--] OUT.yxdb [rows]\n"
    "       make-sample-yxdb --mixed N [--] OUT.yxdb\n"
    "       make-sample-yxdb --numbers N [--] OUT.yxdb\n"
    "       make-sample-yxdb --texts N [--] OUT.yxdb\n"
    "       make-sample-yxdb --measures N [--] OUT.yxdb\n"
    "       make-sample-yxdb --polygons N [--] OUT.yxdb\n"
    "       make-sample-yxdb -h | --help\n";

static int usage() {
  std::fputs(usageText, stderr);
  return 2;
}

static bool isMode(const QString& a) {
  return a == QLatin1String("--mixed") || a == QLatin1String("--numbers") || a == QLatin1String("--texts") ||
         a == QLatin1String("--measures") ||
         a == QLatin1String("--polygons");
}

int main(int argc, char** argv) {
  // The mode (first argument only) and the positional arguments; after "--" everything is one.
  QString mode;
  QStringList args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (!optionsEnded && a == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
      if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
        std::fputs(usageText, stdout);
        return 0;
      }
      if (i != 1 || !isMode(a)) return usage();
      mode = a;
    } else {
      args << a;
    }
  }

  QString out;
  YxdbWriter writer;
  if (!mode.isEmpty()) {
    if (args.size() != 2) return usage();
    bool ok = false;
    const qint64 rows = args[0].toLongLong(&ok);
    if (!ok || rows < 0) return usage();
    out = args[1];
    writer = mode == QLatin1String("--mixed")     ? sampleMixed(rows)
             : mode == QLatin1String("--numbers") ? sampleNumbers(rows)
             : mode == QLatin1String("--texts")   ? sampleTexts(rows)
             : mode == QLatin1String("--measures") ? sampleMeasures(rows)
                                                  : samplePolygons(rows, 6);
  } else {
    if (args.isEmpty() || args.size() > 2) return usage();
    int rows = 300;
    if (args.size() == 2) {
      bool ok = false;
      rows = args[1].toInt(&ok);
      if (!ok || rows < 0) return usage();
    }
    out = args[0];
    writer = sampleAllTypes(rows);
  }
  if (!writer.writeFile(out)) {
    std::fprintf(stderr, "make-sample-yxdb: cannot write %s\n", qPrintable(out));
    return 1;
  }
  std::printf("%s: %lld records\n", qPrintable(out), static_cast<long long>(writer.recordCount()));
  return 0;
}
