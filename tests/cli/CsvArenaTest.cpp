// The CSV input when its arena refuses a text cell: the rows end there and the source says which
// record it was building.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cli/inputs/CsvRowSource.h"

namespace {

TEST(CsvRowSourceArena, RefusedCellEndsTheRowsWithTheRecord) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("in.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("a,b\nx,y\n,z\n");
  file.close();

  // Record 2 (the header is record 1) holds two text cells, record 3 one (its first field is
  // missing).
  for (long long n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    extraio::CsvRowSource source({path});
    ASSERT_FALSE(source.start()) << source.error().toStdString();
    source.arena().failRequest(n);
    int rows = 0;
    while (source.nextRow()) ++rows;
    if (n == 3) {
      EXPECT_EQ(rows, 2);
      EXPECT_FALSE(source.failed());
      continue;
    }
    const int record = n < 2 ? 2 : 3;
    EXPECT_EQ(rows, record - 2);
    EXPECT_EQ(source.error().toStdString(),
              QString("CSV file '%1', record %2: out of memory").arg(path).arg(record).toStdString());
  }
}

}  // namespace
