// make-sample-yxdb: writes a sample .yxdb file.
//   make-sample-yxdb OUT.yxdb [rows]   all 17 field types (default 300 rows)
//   make-sample-yxdb --mixed N OUT     the benchmark's mixed-type file
//   make-sample-yxdb --numbers N OUT   the benchmark's numbers-only file
//   make-sample-yxdb --texts N OUT     the benchmark's texts-only file
//   make-sample-yxdb --polygons N OUT  the benchmark's polygons (SpatialObj, six decimals)
#include <QString>
#include <cstdio>

#include "tests/support/SampleYxdb.h"

static int usage() {
  std::fprintf(stderr,
               "usage: make-sample-yxdb OUT.yxdb [rows]\n"
               "       make-sample-yxdb --mixed N OUT.yxdb\n"
               "       make-sample-yxdb --numbers N OUT.yxdb\n"
               "       make-sample-yxdb --texts N OUT.yxdb\n"
               "       make-sample-yxdb --polygons N OUT.yxdb\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const QString first = QString::fromLocal8Bit(argv[1]);
  QString out;
  YxdbWriter writer;
  if (first == QLatin1String("--mixed") || first == QLatin1String("--numbers") || first == QLatin1String("--texts") ||
      first == QLatin1String("--polygons")) {
    if (argc != 4) return usage();
    bool ok = false;
    const qint64 rows = QString::fromLocal8Bit(argv[2]).toLongLong(&ok);
    if (!ok || rows < 0) return usage();
    out = QString::fromLocal8Bit(argv[3]);
    writer = first == QLatin1String("--mixed")     ? sampleMixed(rows)
             : first == QLatin1String("--numbers") ? sampleNumbers(rows)
             : first == QLatin1String("--texts")   ? sampleTexts(rows)
                                                   : samplePolygons(rows, 6);
  } else {
    if (argc > 3) return usage();
    int rows = 300;
    if (argc == 3) {
      bool ok = false;
      rows = QString::fromLocal8Bit(argv[2]).toInt(&ok);
      if (!ok || rows < 0) return usage();
    }
    out = first;
    writer = sampleAllTypes(rows);
  }
  if (!writer.writeFile(out)) {
    std::fprintf(stderr, "make-sample-yxdb: cannot write %s\n", qPrintable(out));
    return 1;
  }
  std::printf("%s: %lld records\n", qPrintable(out), static_cast<long long>(writer.recordCount()));
  return 0;
}
