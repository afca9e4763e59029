// Real files of the e2 layout: every file gives the rows its expected.jsonl lists, and the
// settings change its columns as they change a classic file's. Skipped when the shared fixtures
// are not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>

#include "tests/yxdb/ReaderRun.h"

namespace {

const QString e2Dir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb/e2");

#define REQUIRE_E2_FIXTURES()                                                         \
  if (!QFile::exists(e2Dir + "/expected.jsonl"))                                      \
  GTEST_SKIP() << "no e2 fixtures at " << e2Dir.toStdString()                         \
               << " (the shared directory is absent); the real-file tests are skipped"

// The expected rows of every file, without their "file" member.
QMap<QString, std::vector<QJsonObject>> expectedRows() {
  QMap<QString, std::vector<QJsonObject>> rows;
  QFile f(e2Dir + "/expected.jsonl");
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonObject o = QJsonDocument::fromJson(line).object();
    const QString file = o.take("file").toString();
    rows[file].push_back(o);
  }
  return rows;
}

QString typeLetters(const ReaderOutput& out) {
  QString s;
  for (const MetaInfo& m : out.metas) s += QChar(m.metaType);
  return s;
}

TEST(E2Fixtures, EveryFileGivesItsExpectedRows) {
  REQUIRE_E2_FIXTURES();
  const auto expected = expectedRows();
  const QStringList files = QDir(e2Dir).entryList({"*.yxdb"}, QDir::Files, QDir::Name);
  EXPECT_EQ(files.size(), 8);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const ReaderOutput out = readFile(e2Dir + "/" + name);
    EXPECT_FALSE(out.report.failed);
    EXPECT_TRUE(out.log.isEmpty()) << out.log.join("\n").toStdString();
    const std::vector<QJsonObject> rows = expected.value(name);
    ASSERT_EQ(out.rows.size(), rows.size());
    EXPECT_EQ(out.report.calls, qint64(rows.size()) + 1);
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(out.json(r), rows[r]) << "row " << r << ": "
                                      << QJsonDocument(out.json(r)).toJson(QJsonDocument::Compact).toStdString();
    }
  }
}

TEST(E2Fixtures, SettingsChangeColumnsAsForClassicFiles) {
  REQUIRE_E2_FIXTURES();
  // players: String, V_String, Int16, V_String, String, Byte, Int32 x2.
  const ReaderOutput plain = readFile(e2Dir + "/players.yxdb");
  const ReaderOutput keys = readFile(e2Dir + "/players.yxdb", "int16ToKey='1' int32ToKey='1'");
  EXPECT_FALSE(keys.report.failed);
  EXPECT_EQ(typeLetters(plain), "UUFUUKFF");
  EXPECT_EQ(typeLetters(keys), "UUKUUKKK");
  EXPECT_EQ(keys.rows[0][6], keyValue(18200000));
  EXPECT_EQ(keys.rows[0][7], keyValue(350000));

  // orders-decimal: Profit (scale 6) and Cost per Item (scale 0) as their exact texts.
  const ReaderOutput exact = readFile(e2Dir + "/orders-decimal.yxdb", "exactDecimal='1'");
  EXPECT_FALSE(exact.report.failed);
  ASSERT_EQ(exact.rows.size(), 1500u);
  EXPECT_EQ(exact.rows[0][12], textValue("130.000000"));
  EXPECT_EQ(exact.rows[4][8], textValue("-24"));
  int negative = 0;
  for (const auto& row : exact.rows) negative += row[12].text.startsWith('-') ? 1 : 0;
  EXPECT_EQ(negative, 50);

  // The field list with the footer's record count; the empty file lists its two fields.
  const ReaderOutput fields = readFile(e2Dir + "/int32-nulls.yxdb", "fieldInfo='1'");
  ASSERT_EQ(fields.rows.size(), 2u);
  EXPECT_EQ(fields.rows[0][7], numberValue(1230));
  const ReaderOutput emptyFields = readFile(e2Dir + "/empty.yxdb", "fieldInfo='1'");
  ASSERT_EQ(emptyFields.rows.size(), 2u);
  EXPECT_EQ(emptyFields.rows[1][7], numberValue(0));
}

}  // namespace
