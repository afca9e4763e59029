// The real files, copied: each classic .yxdb file of the shared fixtures read by ReadAlteryx
// (exact Int64 and FixedDecimal values, Blob and SpatialObj as hexadecimal text) straight into
// WriteAlteryx with the source's RecordInfo, then read back: the same cells, byte for byte, and
// the same field list. Skipped when the shared fixtures are not there.
#include <gtest/gtest.h>

#include <QDir>

#include "tests/yxdb/WriterRun.h"

namespace {

const QString fixtureDir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");
const QString exact = QStringLiteral("doBlob='1' exactInt64='1' exactDecimal='1'");

QStringList classicFiles() {
  QStringList files;
  for (const QString& sub : {QString(), QStringLiteral("spatial")})
    for (const QString& name : QDir(fixtureDir + "/" + sub).entryList({"*.yxdb"}, QDir::Files, QDir::Name))
      files << QDir(fixtureDir + "/" + sub).filePath(name);
  return files;
}

TEST(WriteAlteryxFixtures, EveryClassicFileCopiedReadsBackIdentical) {
  if (!QDir(fixtureDir).exists())
    GTEST_SKIP() << "no .yxdb fixtures at " << fixtureDir.toStdString()
                 << " (the shared directory is absent); the copy test is skipped";
  const QStringList files = classicFiles();
  ASSERT_GE(files.size(), 5);
  QTemporaryDir dir;
  for (const QString& source : files) {
    SCOPED_TRACE(source.toStdString());
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    std::unique_ptr<ReadAlteryx> reader = makeReader(source, exact);
    ActionSource rows(reader.get());
    std::unique_ptr<WriteAlteryx> writer = makeWriter(copy, metadataOf(source));
    const WriterOutput w = runWriter(writer.get(), &rows);
    ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
    EXPECT_FALSE(rows.failed);

    const ReaderOutput original = readFile(source, exact);
    const ReaderOutput back = readFile(copy, exact);
    ASSERT_FALSE(back.report.failed) << back.log.join('\n').toStdString();
    EXPECT_EQ(w.report.rows, qint64(original.rows.size()));
    EXPECT_EQ(back.names, original.names);
    EXPECT_EQ(back.metas, original.metas);
    ASSERT_EQ(back.rows.size(), original.rows.size());
    for (size_t r = 0; r < original.rows.size(); ++r) ASSERT_EQ(back.rows[r], original.rows[r]) << "row " << r;
    EXPECT_EQ(back.digest(), original.digest());
    const ReaderOutput fields = readFile(copy, "fieldInfo='1'");
    const ReaderOutput originalFields = readFile(source, "fieldInfo='1'");
    EXPECT_EQ(fields.rows, originalFields.rows);
  }
}

}  // namespace
