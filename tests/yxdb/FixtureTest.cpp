// Real .yxdb files written by the format's own software, read through the host layer: every file
// gives exactly the values listed for it (rows, column types, aggregates and hashes), with and
// without the settings that may change them. Skipped when the shared fixtures are not there.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <algorithm>

#include "tests/yxdb/ReaderRun.h"

namespace {

// The adjacent literals are joined at compile time, so EXTRAIO_SHARED_DIR has to be defined as a
// string literal by the build. The skip check and the path of each fixture both start from this
// directory.
const QString fixtureDir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");

// A macro rather than a function because GTEST_SKIP returns from the function it stands in; inside
// a helper it would leave the helper and the test would run on. It looks at the directory alone,
// so when the directory exists but one file is absent, the test fails instead of being skipped.
#define REQUIRE_FIXTURES()                                                             \
  if (!QDir(fixtureDir).exists())                                                      \
  GTEST_SKIP() << "no .yxdb fixtures at " << fixtureDir.toStdString()                 \
               << " (the shared directory is absent); the real-file tests are skipped"

QString fixture(const char* name) { return fixtureDir + "/" + name; }

// The meta types of the columns as one letter each: F, K or U.
QString typeLetters(const ReaderOutput& out) {
  // The numeric value of metaType is itself taken as the character code, so the letters come out
  // in column order: a key column followed by a text column gives "KU".
  QString s;
  for (const MetaInfo& m : out.metas) s += QChar(m.metaType);
  return s;
}

// Reads a file with one JSON object per line. The checks are EXPECT because an ASSERT cannot be
// used in a function that returns a value: a file that does not open is reported and gives an
// empty vector.
std::vector<QJsonObject> expectedLines(const QString& path) {
  std::vector<QJsonObject> lines;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Splitting at '\n' leaves an empty piece after a final newline; without this line it would be
    // reported as a parse error and add an extra expected row.
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    // A line that does not parse still adds an empty object, so the objects after it keep their
    // row numbers in the comparison.
    lines.push_back(doc.object());
  }
  return lines;
}

// Reports no parse error: malformed text gives an empty object, which then shows up as a mismatch
// in the comparison that uses it.
QJsonObject jsonObject(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Cuts the compact JSON to 400 bytes so that a failing row with long cells does not flood the test
// output. The comparison itself uses the whole objects.
std::string show(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).left(400).toStdString();
}

// Compares every row with the expected JSON objects (numbers by value).
void expectRows(const ReaderOutput& out, const std::vector<QJsonObject>& expected) {
  // Guards the indexing of both vectors below. ASSERT leaves just this helper, so the calling test
  // carries on after a count mismatch.
  ASSERT_EQ(out.rows.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r)
    EXPECT_EQ(out.json(r), expected[r]) << "row " << r << ": " << show(out.json(r)) << "\nexpected "
                                        << show(expected[r]);
}

// A run counts as clean when it neither failed nor logged a line, so a warning from an otherwise
// successful read fails the test too. The log is printed to show the cause.
void expectClean(const ReaderOutput& out) {
  EXPECT_FALSE(out.report.failed);
  EXPECT_TRUE(out.log.isEmpty()) << out.log.join("\n").toStdString();
}

// Gives the digest as 64 lower-case hex digits, the form in which the expected hashes are written.
QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(Fixtures, AllNormalFieldsGivesItsRecordWithAndWithoutSettings) {
  REQUIRE_FIXTURES();
  // Two expected results for one input: the integer columns as numbers, and the same record with
  // these columns as keys. The cases below point at these vectors instead of copying them.
  const auto plain = expectedLines(fixture("AllNormalFields.expected.jsonl"));
  const auto keys = expectedLines(fixture("AllNormalFields.int-keys.expected.jsonl"));
  const QString path = fixture("AllNormalFields.yxdb");

  // In the type strings the third to fifth letters are Int16Field, Int32Field and Int64Field. With
  // the three key flags set they change from FFF to KKK; the first two columns are keys under
  // every setting.
  struct Case {
    const char* attributes;
    const char* types;
    const std::vector<QJsonObject>* rows;
  } cases[] = {
      {"", "KKFFFFFFUUUUUUUU", &plain},
      {"doBlob='1'", "KKFFFFFFUUUUUUUU", &plain},
      {"encoding='1'", "KKFFFFFFUUUUUUUU", &plain},
      {"doBlob='1' encoding='1'", "KKFFFFFFUUUUUUUU", &plain},
      {"int16ToKey='1' int32ToKey='1' int64ToKey='1'", "KKKKKFFFUUUUUUUU", &keys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ReaderOutput out = readFile(path, c.attributes);
    expectClean(out);
    EXPECT_EQ(typeLetters(out), c.types);
    expectRows(out, *c.rows);
    // Must stop the test on a mismatch, since index 15 is read below.
    ASSERT_EQ(out.names.size(), 16);
    EXPECT_EQ(out.names[0], "ByteField");
    EXPECT_EQ(out.names[15], "DateTimeField");
  }

  // Each key flag alone changes only its own column.
  const char* flags[] = {"int16ToKey='1'", "int32ToKey='1'", "int64ToKey='1'"};
  const char* columns[] = {"Int16Field", "Int32Field", "Int64Field"};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(flags[f]);
    ReaderOutput out = readFile(path, flags[f]);
    expectClean(out);
    QString types = "KKFFFFFFUUUUUUUU";
    // The integer columns follow each other from index 2, in the order of the flags: int64ToKey
    // has f = 2 and so changes the letter at index 4.
    types[2 + f] = 'K';
    EXPECT_EQ(typeLetters(out), types);
    // Builds the expected record from the plain one and takes the flagged column alone from the
    // all-keys one, so a flag that touched a neighbouring integer column would be noticed.
    QJsonObject expected = plain.at(0);
    expected[columns[f]] = keys.at(0)[columns[f]];
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.json(0), expected);
  }
}

TEST(Fixtures, TestNewYxdbIsTheSameUnderEverySetting) {
  REQUIRE_FIXTURES();
  const auto expected = expectedLines(fixture("TestNewYxdb.expected.jsonl"));
  const char* flags[] = {"doBlob='1'", "encoding='1'", "int16ToKey='1'", "int32ToKey='1'",
                         "int64ToKey='1'"};
  // Bit f of the mask switches flag f on, so 0 to 31 covers each combination of the five. Mask 5,
  // binary 00101, sets doBlob and int16ToKey; mask 0 sets none.
  for (int mask = 0; mask < 32; ++mask) {
    QString attributes;
    for (int f = 0; f < 5; ++f)
      if (mask & (1 << f)) attributes += QString(" ") + flags[f];
    SCOPED_TRACE(attributes.toStdString());
    ReaderOutput out = readFile(fixture("TestNewYxdb.yxdb"), attributes);
    expectClean(out);
    // The second column is a key even at mask 0, so its type does not come from the integer key
    // flags.
    EXPECT_EQ(typeLetters(out), "UK");
    expectRows(out, expected);
  }
}

// The TutorialData figures of one text column.
struct ColumnFacts {
  const char* name;
  // Lengths are QString sizes, thus UTF-16 code units and not UTF-8 bytes.
  int totalLength;
  int longest;
  // The number of cells holding at least one character above 0x7F, not the number of such
  // characters.
  int beyondAscii;
  int distinct;
  // SHA-256 over the column's cells in row order, each as UTF-8 followed by a newline. It depends
  // on the order of the rows, which the other figures do not.
  const char* hash;
};

TEST(Fixtures, TutorialDataRowsAndAggregates) {
  REQUIRE_FIXTURES();
  ReaderOutput out = readFile(fixture("TutorialData.yxdb"));
  expectClean(out);
  ASSERT_EQ(out.rows.size(), 8716u);
  // One call per row and a last one that ends the run: 8716 + 1.
  EXPECT_EQ(out.report.calls, 8717);
  EXPECT_EQ(typeLetters(out), "FUUUUUUUU");

  EXPECT_EQ(out.json(0), jsonObject(R"({"UserID": 100.0, "First": "Aisha", "Last": "Van Hengel", "Prefix": "Ms", "Gender": "*~~//*~~//female", "Birth Date": "1980-09-22 14:53:59", "Registration Date/Time": "2008-07-15 20:16:14", "Email": "aisha.vanhengel@example.com", "Country": "NL"})"));
  EXPECT_EQ(out.json(1), jsonObject(R"({"UserID": 101.0, "First": "Sebastian", "Last": "Madsen", "Prefix": "Mr", "Gender": "*~~//*~~//male", "Birth Date": "1994-01-25 02:20:28", "Registration Date/Time": "2014-02-27 17:43:56", "Email": "sebastian.madsen@example.com", "Country": "DK"})"));
  EXPECT_EQ(out.json(2), jsonObject(R"({"UserID": 102.0, "First": "Felix", "Last": "Jones", "Prefix": "Mr", "Gender": "*~~//*~~//male", "Birth Date": "1962-12-23 15:23:23", "Registration Date/Time": "2009-07-02 05:16:08", "Email": "felix.jones@example.com", "Country": "NZ"})"));
  EXPECT_EQ(out.json(8715), jsonObject(R"({"UserID": 8815.0, "First": "Catherine", "Last": "Neal", "Prefix": "Mrs", "Gender": "*~~//*~~//female", "Birth Date": "1957-10-02 23:27:25", "Registration Date/Time": "2012-09-06 19:02:46", "Email": "catherine.neal@example.com", "Country": "IE"})"));

  struct Wide {
    int row;
    const char* first;
    const char16_t* last;
    const char16_t* email;
    const char* country;
  } wide[] = {
      {31, "Necati", u"Karab\u00f6cek", u"necati.karab\u00f6cek@example.com", "TR"},
      {33, "Efe", u"Il\u0131cal\u0131", u"efe.il\u0131cal\u0131@example.com", "TR"},
      {57, "Moritz", u"G\u00f6tz", u"moritz.g\u00f6tz@example.com", "DE"},
  };
  for (const Wide& w : wide) {
    const auto& row = out.rows[w.row];
    // UserID starts at 100 and rises by one per row, so row 31 holds 131.
    EXPECT_EQ(row[0], numberValue(100 + w.row));
    EXPECT_EQ(row[1], textValue(w.first));
    EXPECT_EQ(row[2], textValue(QString::fromUtf16(w.last)));
    EXPECT_EQ(row[7], textValue(QString::fromUtf16(w.email)));
    EXPECT_EQ(row[8], textValue(w.country));
  }

  double sum = 0;
  for (size_t r = 0; r < out.rows.size(); ++r) {
    ASSERT_EQ(out.rows[r][0], numberValue(100.0 + r)) << "row " << r;
    sum += out.rows[r][0].number;
  }
  // 8716 ids from 100 to 8815: 8716 * (100 + 8815) / 2 = 38851570. The sums are whole numbers far
  // below 2^53, so comparing doubles for equality is exact.
  EXPECT_EQ(sum, 38851570.0);

  const ColumnFacts facts[] = {
      {"First", 49529, 12, 0, 2267, "076e288673250e430fc108f1a46fb7f02dc245cc6cd1842e29410a46fbdc1480"},
      {"Last", 55544, 18, 555, 1818, "25717b26a2ac91d69e9aa4a6a79e1f179ba2fab4d1cc0e699c15c20268b3bcd0"},
      {"Prefix", 24444, 12, 0, 7, "198760762c4a129ac84791d7c705fdb7966f3f80177b80308afea10d95ba8940"},
      {"Gender", 130830, 16, 0, 2, "c576369e618354e78c87d04a5a3280a36c6abacd7e9d5233caff3886d62f8f96"},
      {"Birth Date", 165604, 19, 0, 8716, "4938711f62907bb2f9b2f7fec23510eaa3c336861214e9a2e639d44781075bca"},
      {"Registration Date/Time", 165604, 19, 0, 8716, "b14e5aeccf2631b9d653e49a8d250d81d20be04107fe7647416137c3170390d8"},
      {"Email", 218051, 35, 555, 8528, "99cd17d397587d3f978732b9a16e519792b06498bf2d7e71f3f021189993d927"},
      {"Country", 17432, 2, 0, 15, "233fbc8162d9ed4a6544d8c71123bc3e5f75a12980dbfc2c3d91503c77c9b273"},
  };
  // Column name to value to number of occurrences, filled in the loop below and checked after it.
  // QMap keeps its keys sorted, which the date checks rely on.
  QMap<QString, QMap<QString, int>> counts;
  for (int c = 0; c < 8; ++c) {
    const ColumnFacts& f = facts[c];
    SCOPED_TRACE(f.name);
    // The facts follow the file's column order from the second column on; c + 1 steps over the
    // numeric UserID.
    ASSERT_EQ(out.names[c + 1], f.name);
    int total = 0, longest = 0, beyond = 0;
    QSet<QString> distinct;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& row : out.rows) {
      const ReadCell& v = row[c + 1];
      ASSERT_EQ(v.kind, CellKind::Text);
      // Each cell of these eight columns holds text, so a missing or empty one stops the test here
      // before it can distort the figures.
      ASSERT_FALSE(v.text.isEmpty());
      total += v.text.size();
      longest = std::max(longest, int(v.text.size()));
      bool wideText = false;
      for (QChar ch : v.text) wideText |= ch.unicode() > 0x7F;
      // Adds 0 or 1, so a cell with several such letters counts once.
      beyond += wideText;
      distinct.insert(v.text);
      // The newline marks where a cell ends; without it "ab", "c" and "a", "bc" would give the
      // same hash.
      hash.addData(v.text.toUtf8() + '\n');
      counts[f.name][v.text]++;
    }
    EXPECT_EQ(total, f.totalLength);
    EXPECT_EQ(longest, f.longest);
    EXPECT_EQ(beyond, f.beyondAscii);
    EXPECT_EQ(distinct.size(), f.distinct);
    EXPECT_EQ(hash.result().toHex(), QByteArray(f.hash));
  }

  // Comparing whole maps also catches a value that should not occur or one that is absent. The
  // counts of each map add up to the 8716 rows, as in 4403 + 4313 for Gender.
  QMap<QString, int> prefixes{{"Madame", 106}, {"Mademoiselle", 105}, {"Miss", 1355},
                              {"Monsieur", 245}, {"Mr", 4068},      {"Mrs", 1358},
                              {"Ms", 1479}};
  EXPECT_EQ(counts["Prefix"], prefixes);
  QMap<QString, int> genders{{"*~~//*~~//female", 4403}, {"*~~//*~~//male", 4313}};
  EXPECT_EQ(counts["Gender"], genders);
  QMap<QString, int> countries{{"AU", 649}, {"BR", 496}, {"CA", 598}, {"CH", 456}, {"DE", 592},
                               {"DK", 605}, {"ES", 601}, {"FI", 639}, {"FR", 493}, {"GB", 676},
                               {"IE", 668}, {"NL", 593}, {"NZ", 619}, {"TR", 442}, {"US", 589}};
  EXPECT_EQ(counts["Country"], countries);
  // The timestamps are zero-padded from year down to second, so the order of the text is the order
  // in time and the first and last keys are the earliest and latest dates.
  EXPECT_EQ(counts["Birth Date"].firstKey(), "1944-08-28 09:50:16");
  EXPECT_EQ(counts["Birth Date"].lastKey(), "1995-08-20 02:02:18");
  EXPECT_EQ(counts["Registration Date/Time"].firstKey(), "2002-03-21 04:26:37");
  EXPECT_EQ(counts["Registration Date/Time"].lastKey(), "2016-08-15 08:01:29");

  // Settings: blobs, ISO-8859-1 and the other key flags change nothing; int32ToKey only UserID.
  const QByteArray digest = out.digest();
  for (const char* same : {"doBlob='1'", "encoding='1'", "int16ToKey='1' int64ToKey='1'"}) {
    ReaderOutput other = readFile(fixture("TutorialData.yxdb"), same);
    expectClean(other);
    // The digest stands in for comparing 8716 rows again; a mismatch names the setting but not the
    // row.
    EXPECT_EQ(other.digest(), digest) << same;
  }
  ReaderOutput keyed = readFile(fixture("TutorialData.yxdb"), "int32ToKey='1'");
  expectClean(keyed);
  EXPECT_EQ(typeLetters(keyed), "KUUUUUUUU");
  // Both results are indexed by the same r below, so their sizes have to agree first.
  ASSERT_EQ(keyed.rows.size(), out.rows.size());
  for (size_t r = 0; r < keyed.rows.size(); ++r) {
    ASSERT_EQ(keyed.rows[r][0], keyValue(quint32(100 + r))) << "row " << r;
    for (int c = 1; c < 9; ++c) ASSERT_EQ(keyed.rows[r][c], out.rows[r][c]) << "row " << r;
  }
}

TEST(Fixtures, LotsOfRecordsCountsFromOneToOneHundredThousand) {
  REQUIRE_FIXTURES();
  const QString path = fixture("LotsOfRecords.yxdb");
  struct Case {
    const char* attributes;
    bool keys;
  } cases[] = {{"", false},
               {"int32ToKey='1'", true},
               {"doBlob='1' encoding='1' int16ToKey='1' int64ToKey='1'", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ReaderOutput out = readFile(path, c.attributes);
    expectClean(out);
    ASSERT_EQ(out.rows.size(), 100000u);
    EXPECT_EQ(typeLetters(out), c.keys ? "K" : "F");
    EXPECT_EQ(out.names, QVector<QString>{"RowCount"});
    double sum = 0;
    for (size_t r = 0; r < out.rows.size(); ++r) {
      // Row r holds r + 1, as a key or as a number depending on the setting.
      const ReadCell expected = c.keys ? keyValue(quint32(r + 1)) : numberValue(double(r + 1));
      ASSERT_EQ(out.rows[r][0], expected) << "row " << r;
      sum += r + 1;
    }
    // 100000 * 100001 / 2. The sum is beyond the range of 32 bits but exact in a double.
    EXPECT_EQ(sum, 5000050000.0);
  }
}

TEST(Fixtures, VeryLongFieldBlobsAsHexText) {
  REQUIRE_FIXTURES();
  const QString path = fixture("VeryLongField.yxdb");

  // Without doBlob every Blob cell is missing, whatever the other settings.
  for (const char* attributes : {"", "encoding='1' int16ToKey='1' int32ToKey='1' int64ToKey='1'"}) {
    SCOPED_TRACE(attributes);
    ReaderOutput out = readFile(path, attributes);
    expectClean(out);
    EXPECT_EQ(typeLetters(out), "KU");
    EXPECT_EQ(out.names, (QVector<QString>{"Field1", "Blob"}));
    ASSERT_EQ(out.rows.size(), 3u);
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(out.rows[r][0], keyValue(r + 1));
      EXPECT_EQ(out.rows[r][1], missingValue());
    }
  }

  QFile tutorial(fixture("TutorialData.yxdb"));
  ASSERT_TRUE(tutorial.open(QIODevice::ReadOnly));
  const QByteArray tutorialBytes = tutorial.readAll();
  // The blobs are compared with this file's bytes further down. Checking its hash first makes a
  // changed fixture fail here instead of looking like a wrongly read blob.
  ASSERT_EQ(sha256(tutorialBytes),
            QByteArray("7091469ec6961704fe38d17001407177a9f7dfdc58874263d9d437db7313ae81"));

  for (const char* attributes :
       {"doBlob='1'", "doBlob='1' encoding='1' int16ToKey='1' int32ToKey='1' int64ToKey='1'"}) {
    SCOPED_TRACE(attributes);
    ReaderOutput out = readFile(path, attributes);
    expectClean(out);
    EXPECT_EQ(typeLetters(out), "KU");
    ASSERT_EQ(out.rows.size(), 3u);
    // The middle row stays missing with doBlob set as well, so a missing blob is kept apart from
    // an empty text.
    EXPECT_EQ(out.rows[1][1], missingValue());
    for (int r : {0, 2}) {
      SCOPED_TRACE(r);
      EXPECT_EQ(out.rows[r][0], keyValue(r + 1));
      const ReadCell& blob = out.rows[r][1];
      ASSERT_EQ(blob.kind, CellKind::Text);
      // "0x" and two digits per byte: 2 + 2 * 604732 = 1209466.
      EXPECT_EQ(blob.text.size(), 1209466);
      EXPECT_TRUE(blob.text.startsWith("0x416C7465727978204461746162617365"));
      EXPECT_TRUE(blob.text.endsWith("A5016D00010000001E09000000000000"));
      // Hashes the text and so fixes the case of the hex digits too, which the decoding below
      // would accept either way.
      EXPECT_EQ(sha256(blob.text.toLatin1()),
                QByteArray("26cbf6a14e3ae0dc74ca222ad8e0f819132597cee0e487537c5c9d12537d634f"));
      // mid(2) drops the "0x"; fromHex skips the x but would take the 0 as a digit, and the bytes
      // would no longer match.
      EXPECT_EQ(QByteArray::fromHex(blob.text.mid(2).toLatin1()), tutorialBytes);
    }
  }
}

}  // namespace
