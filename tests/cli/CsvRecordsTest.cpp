// The CSV input's errors name the record and the line where it starts, after the rows before it;
// a record over the limit ends the rows the same way, whatever the blocks it spans.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cli/inputs/CsvRowSource.h"

namespace {

struct Outcome {
  int rows;
  QString error;
};

Outcome readAll(const QString& path, size_t limit = 0) {
  extraio::CsvRowSource source({path});
  if (limit) source.setRecordLimit(limit);
  if (source.start()) return {-1, source.error()};
  int rows = 0;
  while (source.nextRow()) ++rows;
  return {rows, source.error()};
}

TEST(CsvRowSourceRecords, ErrorsNameTheRecordAndItsFirstLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("in.csv");
  const QString parse = "Could not read CSV file '" + path + "', record %1 (line %2): error parsing data while strict checking enabled";
  struct Case {
    QByteArray text;
    int rows;
    QString error;
  } cases[] = {
      {"a,b\nx,y\nx,\"y\"z\n", 1, parse.arg(3).arg(3)},
      {"a,b\r\nx,y\r\n\r\n\r\nx,\"y\"z\r\n", 1, parse.arg(3).arg(5)},
      {"a,b\nx,\"two\nlines\"\nx,\"open\nand more\n", 1, parse.arg(3).arg(4)},
      {"a,b\nx,\"two\nlines\" and more\nx,y\n", 0, parse.arg(2).arg(2)},
      {"a,b\nx,y\n\nx,y\n", 2, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.text);
    file.close();
    Outcome o = readAll(path);
    EXPECT_EQ(o.rows, c.rows);
    EXPECT_EQ(o.error.toStdString(), c.error.toStdString());
  }
}

TEST(CsvRowSourceRecords, RecordOverTheLimitEndsTheRows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("in.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Three fields of 400 KB (the record spans several blocks of reading) on the fourth line.
  const QByteArray big(400 * 1000, 'q');
  file.write("a,b,c\nx,y,z\nx,y,z\n" + big + ",\"" + big + "\"," + big + "\nx,y,z\n");
  file.close();
  Outcome limited = readAll(path, 1 << 20);
  EXPECT_EQ(limited.rows, 2);
  EXPECT_EQ(limited.error.toStdString(),
            QString("Could not read CSV file '%1', record 4 (line 4): the record is longer than 1 MiB").arg(path).toStdString());
  Outcome plain = readAll(path);
  EXPECT_EQ(plain.rows, 4);
  EXPECT_TRUE(plain.error.isEmpty()) << plain.error.toStdString();
}

}  // namespace
