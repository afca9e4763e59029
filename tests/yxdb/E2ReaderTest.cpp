// The reader on files of the e2 layout made by the e2 test writer: the same columns and cells as
// a classic file of the same field list under every setting, records across blocks and values
// stored apart, the field types it refuses, values and blocks that do not decode, the footer's
// agreement with the blocks, and every truncation of a small file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/E2Writer.h"
#include "tests/support/YxdbWriter.h"
#include "tests/yxdb/ReaderRun.h"

namespace {

// Builds yxdb bytes in memory, saves them to a temporary directory and checks what the reader
// makes of them. A test describes records with a writer, passes the built bytes to run(), and
// compares the rows, names, log and call count in the ReaderOutput with a classic file or with
// fixed values. Since error messages contain the file's path, run() stores it in lastPath, and the
// failure helpers fill it into the expected text afterwards. A run must therefore come before
// named().
class E2ReaderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Number of files written so far. It gives each file its own name (f0.yxdb, f1.yxdb), so a test
  // can write several files without replacing an earlier one.
  int files = 0;

  // A failed open or short write is reported but does not stop the test, and the path is returned
  // all the same. The QFile closes when the method returns, so the bytes are on disk before a
  // reader opens the path.
  QString write(const QByteArray& bytes) {
    const QString path = dir.filePath(QString("f%1.yxdb").arg(files++));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    return path;
  }
  // lastPath is set before the read, so it names this file even when the read fails.
  ReaderOutput run(const QByteArray& bytes, const QString& attributes = QString()) {
    lastPath = write(bytes);
    return readFile(lastPath, attributes);
  }
  // The message with %1 the path of the last file run.
  QString named(const QString& message) const { return QString(message).arg(lastPath); }
  // Runs the bytes and expects the run to fail with the message (%1: the file's path) after rows.
  void expectFailureOf(const QByteArray& bytes, const QString& message, size_t rows,
                       const QString& attributes = QString()) {
    // The run has to come first: named() on the next line uses the path that this call stores.
    const ReaderOutput out = run(bytes, attributes);
    expectFailure(out, named(message), rows);
  }
  // Takes the finished message, with the path already in it. The log must hold exactly that one
  // entry, so a second message fails the check as much as a wrong one.
  void expectFailure(const ReaderOutput& out, const QString& message, size_t rows) {
    EXPECT_TRUE(out.report.failed);
    EXPECT_EQ(out.rows.size(), rows);
    EXPECT_EQ(out.log, QStringList{message});
  }
  // Set by run() alone; a test that calls write() directly leaves it as it was.
  QString lastPath;
};

// One column of the comparison: the field, its values in the e2 file and in the classic one.
struct Column {
  YxdbField field;
  // Runs parallel to classic: entry i of both describes the same cell. buildPair checks the row
  // against this vector's size only, so classic needs at least as many entries.
  std::vector<E2Value> e2;
  std::vector<YxdbValue> classic;
};

// The columns pair each e2 value with the cell a classic file holds for it. Dates count days from
// 1899-12-30, so 45271 is 2023-12-11. Times count hundredths of a second: 7872900 is 78729 s, or
// 21:52:09, and 8639999 gives 23:59:59 with the fraction dropped. Decimals are digits plus a
// scale: "5" at scale 6 is 0.000005, leading zeros vanish, and a negative zero is plain "0". Text
// with a zero byte ends there, so a\0b pairs with "a".
std::vector<Column> everyType(bool latin1) {
  // Used for the String column's accented name only, whose classic bytes depend on the encoding
  // setting. The other texts are plain ASCII or wide, so they need no such choice.
  auto text = [&](const QString& s) { return latin1 ? YxdbValue::latin1(s) : YxdbValue::text(s); };
  const QByteArray longText(200, 'x');
  // The first letter takes two bytes in UTF-8, so the value is 37006 bytes but 37005 characters,
  // which tells a byte count from a character count.
  const QByteArray apartText = QByteArray("\xC3\x96zil ") + QByteArray(37000, 'y');
  return {
      {{"Bool", "Bool"}, {E2Value::boolean(true), E2Value::boolean(false)},
       {YxdbValue::boolean(true), YxdbValue::boolean(false)}},
      {{"Byte", "Byte"}, {E2Value::integer(0), E2Value::integer(200), E2Value::integer(255, 2)},
       {YxdbValue::integer(0), YxdbValue::integer(200), YxdbValue::integer(255)}},
      {{"Int16", "Int16"}, {E2Value::integer(30000), E2Value::integer(0), E2Value::integer(32767, 4)},
       {YxdbValue::integer(30000), YxdbValue::integer(0), YxdbValue::integer(32767)}},
      {{"Int32", "Int32"}, {E2Value::integer(350000, 4), E2Value::integer(30000), E2Value::integer(2147483647)},
       {YxdbValue::integer(350000), YxdbValue::integer(30000), YxdbValue::integer(2147483647)}},
      {{"Int64", "Int64"}, {E2Value::integer(0), E2Value::integer(65536), E2Value::integer(4294967293u, 8)},
       {YxdbValue::integer(0), YxdbValue::integer(65536), YxdbValue::integer(4294967293u)}},
      {{"Float", "Float"}, {E2Value::number(21.5), E2Value::number(-0.25), E2Value::number(1e30)},
       {YxdbValue::number(21.5), YxdbValue::number(-0.25), YxdbValue::number(double(1e30f))}},
      {{"Double", "Double"}, {E2Value::number(0), E2Value::number(103.67255756846318), E2Value::number(-1e-300)},
       {YxdbValue::number(0), YxdbValue::number(103.67255756846318), YxdbValue::number(-1e-300)}},
      {{"Date", "Date"}, {E2Value::date(45271), E2Value::date(0), E2Value::date(2958465)},
       {YxdbValue::text("2023-12-11"), YxdbValue::text("1899-12-30"), YxdbValue::text("9999-12-31")}},
      {{"DateTime", "DateTime"},
       {E2Value::dateTime(44912, 7872900), E2Value::dateTime(0, 0), E2Value::dateTime(2958465, 8639999)},
       {YxdbValue::text("2022-12-17 21:52:09"), YxdbValue::text("1899-12-30 00:00:00"),
        YxdbValue::text("9999-12-31 23:59:59")}},
      {{"Profit", "FixedDecimal", 19, 6},
       {E2Value::decimal("130000000", 6), E2Value::decimal("024000000", 6, true), E2Value::decimal("5", 6)},
       {YxdbValue::text("130.000000"), YxdbValue::text("-24.000000"), YxdbValue::text("0.000005")}},
      {{"Price", "FixedDecimal", 10, 0},
       {E2Value::decimal("30", 0), E2Value::decimal("0", 0, true), E2Value::decimal("0004", 0)},
       {YxdbValue::text("30"), YxdbValue::text("0"), YxdbValue::text("4")}},
      {{"Name", "String", 20},
       {E2Value::text("Alexis S\xC3\xA1nchez"), E2Value::text(""), E2Value::text(QByteArray("a\0b", 3))},
       {text(QString::fromUtf8("Alexis S\xC3\xA1nchez")), YxdbValue::text(""), YxdbValue::bytes(QByteArray("a", 1))}},
      {{"Team", "V_String", 255}, {E2Value::text("epl"), E2Value::text(longText), E2Value::text("")},
       {YxdbValue::text("epl"), YxdbValue::text(QString(longText)), YxdbValue::text("")}},
      {{"Input", "V_WString", 100000}, {E2Value::text("\xC3\x96zil"), E2Value::apart(apartText), E2Value::text("")},
       {YxdbValue::text(QString::fromUtf8("\xC3\x96zil")), YxdbValue::text(QString::fromUtf8(apartText)),
        YxdbValue::text("")}},
  };
}

// Both files of the columns: three rows of values, then three of missing values (the tag 0x40 |
// the type's tag, 0x40 and 0x7F).
void buildPair(const std::vector<Column>& columns, E2Writer* e2, YxdbWriter* classic) {
  std::vector<YxdbField> fields;
  for (const Column& c : columns) fields.push_back(c.field);
  e2->setFields(fields);
  classic->setFields(fields);
  // Rows 0 to 2 hold values and rows 3 to 5 are missing in every column. A column with fewer
  // values starts its missing cells earlier: Bool has two, so its row 2 is missing already.
  for (size_t r = 0; r < 6; ++r) {
    E2Record e2Row;
    YxdbRecord classicRow;
    for (const Column& c : columns) {
      if (r < c.e2.size()) {
        e2Row.push_back(c.e2[r]);
        classicRow.push_back(c.classic[r]);
      } else {
        // Row 3 uses -1, the form with the type's own tag, row 4 uses 0x40, and any other row,
        // including Bool's row 2, uses 0x7F. All three must read as the same missing cell.
        e2Row.push_back(E2Value::missing(r == 3 ? -1 : r == 4 ? 0x40 : 0x7F));
        classicRow.push_back(YxdbValue::missing());
      }
    }
    e2->addRecord(e2Row);
    classic->addRecord(classicRow);
  }
}

TEST_F(E2ReaderTest, SameColumnsAndCellsAsAClassicFileUnderEverySetting) {
  const char* settings[] = {"", "int16ToKey='1' int32ToKey='1' int64ToKey='1'", "exactInt64='1' exactDecimal='1'",
                            "doBlob='1' geoJSON='1'", "encoding='1'"};
  for (const char* attributes : settings) {
    SCOPED_TRACE(attributes);
    E2Writer e2;
    YxdbWriter classic;
    // Latin-1 text goes into the classic file just for the encoding setting; the e2 values stay
    // the same under each setting.
    buildPair(everyType(QString(attributes).contains("encoding")), &e2, &classic);
    // Six records make a block of four and a block of two, so the comparison also crosses a block
    // boundary, which falls among the missing rows.
    e2.setRecordsPerBlock(4);
    const ReaderOutput fromE2 = run(e2.build(), attributes);
    const ReaderOutput fromClassic = run(classic.build(), attributes);
    EXPECT_FALSE(fromE2.report.failed);
    EXPECT_TRUE(fromE2.log.isEmpty()) << fromE2.log.join("\n").toStdString();
    EXPECT_FALSE(fromClassic.report.failed);
    ASSERT_EQ(fromE2.rows.size(), 6u);
    // Six calls that give a row and one more that finds the end.
    EXPECT_EQ(fromE2.report.calls, 7);
    EXPECT_EQ(fromE2.names, fromClassic.names);
    // Comparing row by row before the digest shows which row differs; the digest alone would only
    // say that something does.
    for (size_t r = 0; r < 6; ++r) EXPECT_EQ(fromE2.rows[r], fromClassic.rows[r]) << "row " << r;
    EXPECT_EQ(fromE2.digest(), fromClassic.digest());
  }
}

TEST_F(E2ReaderTest, ARefusedRequestOfTheRowArenaFailsItsRecord) {
  E2Writer e2;
  YxdbWriter classic;
  // The classic writer is filled because buildPair needs both; only the e2 file is read here.
  buildPair(everyType(false), &e2, &classic);
  const QString path = write(e2.build());
  for (const char* attributes : {"", "exactInt64='1' exactDecimal='1'"}) {
    SCOPED_TRACE(attributes);
    // The count must be above zero, since a helper that refused no request would otherwise pass
    // without testing anything.
    EXPECT_GT(expectEachRefusedRequestFailsAtItsRecord(path, attributes), 0);
  }
}

TEST_F(E2ReaderTest, RecordsAcrossBlocksSpatialIndexesAndValuesApart) {
  E2Writer w;
  w.setFields({{"id", "Int32"}, {"text", "V_WString", 100000}});
  // 100 records at seven a block give fourteen full blocks and a last one of two.
  w.setRecordsPerBlock(7);
  w.setSpatialIndexBlocks(true);
  for (int i = 0; i < 100; ++i) {
    // Every tenth text is its number followed by 70000 letters and is stored apart; the others
    // grow with i, up to 101 bytes for i = 99, and stay in the record. The number in front makes
    // each text different, so a value fetched from the wrong place shows up.
    const QByteArray t = QByteArray::number(i) + QByteArray(i % 10 == 0 ? 70000 : i, 'a');
    w.addRecord({E2Value::integer(quint64(i)), i % 10 == 0 ? E2Value::apart(t) : E2Value::text(t)});
  }
  // The action is made here instead of through run() because its completion is asked for after the
  // last row.
  std::unique_ptr<ReadAlteryx> action = makeReader(write(w.build()));
  ReaderOutput out;
  // The sink collects into out through a pointer, so out is declared first and outlives it. The
  // report is not part of what the sink collects and is assigned from runAction.
  KeepingSink sink(&out);
  out.report = runAction(action.get(), &sink);
  EXPECT_FALSE(out.report.failed);
  ASSERT_EQ(out.rows.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(out.rows[i][0], numberValue(i));
    EXPECT_EQ(out.rows[i][1], textValue(QString::number(i) + QString(i % 10 == 0 ? 70000 : i, 'a'))) << i;
  }
  EXPECT_EQ(action->computeCompletion(), 1.0f);
}

TEST_F(E2ReaderTest, FieldListAndEmptyFile) {
  E2Writer w;
  w.setFields({{"a", "Int32"}, {"b", "V_String", 10}});
  const ReaderOutput empty = run(w.build());
  EXPECT_FALSE(empty.report.failed);
  EXPECT_EQ(empty.rows.size(), 0u);
  // With no records, the first call already reports the end, yet the column names are known.
  EXPECT_EQ(empty.report.calls, 1);
  EXPECT_EQ(empty.names, (QVector<QString>{"a", "b"}));
  // The writer keeps its fields and records after build(), so adding one record and building again
  // gives the same file with one record. The field list's last checked cell must then be 1.
  w.addRecord({E2Value::integer(1), E2Value::text("x")});
  const ReaderOutput fields = run(w.build(), "fieldInfo='1'");
  EXPECT_FALSE(fields.report.failed);
  ASSERT_EQ(fields.rows.size(), 2u);
  EXPECT_EQ(fields.rows[1][1], textValue("b"));
  EXPECT_EQ(fields.rows[1][2], textValue("V_String"));
  EXPECT_EQ(fields.rows[1][7], numberValue(1));
}

TEST_F(E2ReaderTest, TypesNoE2FileHasShownFailAtSetup) {
  for (const char* type : {"Time", "WString", "Blob", "SpatialObj"}) {
    for (const char* attributes : {"", "doBlob='1'"}) {
      SCOPED_TRACE(std::string(type) + " " + attributes);
      E2Writer w;
      w.setFields({{"a", "Int32"}, {"b", type, 10}});
      // The refused field holds a missing value, so the failure comes from its type and not from
      // bytes that do not decode.
      w.addRecord({E2Value::integer(1), E2Value::missing()});
      // The two-argument arg() replaces both places in one pass. Putting "%1" in for %1 keeps that
      // place open for named(), which fills in the path once the file exists.
      expectFailureOf(w.build(), QString("File '%1' has an e2 field of type %2, which this reader does not read yet")
                                     .arg("%1", QLatin1String(type)), 0, attributes);
    }
  }
}

TEST_F(E2ReaderTest, AValueThatDoesNotDecodeFailsItsRecordAfterTheRowsBefore) {
  struct Case {
    const char* what;
    YxdbField field;
    // Starts with the tag; numbers follow low byte first. 08 00 01 is 256, one above a Byte's
    // range; 0D 82 24 2D is day 2958466, one past 9999-12-31; 0E 00 D6 83 is 8640000 hundredths,
    // exactly 24:00:00. Values with a zero byte need an explicit length, because a plain literal
    // would end at it. The literal "\x85" "abc" is split because the hex escape would otherwise
    // take in the letters.
    QByteArray value;  // the bytes of field 'f' in record 2
    const char* attributes;
  } cases[] = {
      {"Bool 0x16", {"f", "Bool"}, "\x16", ""},
      {"Byte 256", {"f", "Byte"}, QByteArray("\x08\x00\x01", 3), ""},
      {"Int16 65535: no negative reading", {"f", "Int16"}, "\x08\xFF\xFF", ""},
      {"Int32 2^31", {"f", "Int32"}, QByteArray("\x09\x00\x00\x00\x80", 5), ""},
      {"Int32 0x09 with three bytes", {"f", "Int32"}, QByteArray("\x09\x01\x02\x03", 4), ""},
      {"Int64 2^63", {"f", "Int64"}, QByteArray("\x0A\x00\x00\x00\x00\x00\x00\x00\x80", 9), ""},
      {"Int32 unknown tag", {"f", "Int32"}, QByteArray("\x05\x00", 2), ""},
      {"Float lone 0x07", {"f", "Float"}, "\x07", ""},
      {"Float cut", {"f", "Float"}, "\x0B\x01\x02", ""},
      {"Double cut", {"f", "Double"}, QByteArray("\x0C\x00\x00\x00", 4), ""},
      {"Date flag byte", {"f", "Date"}, QByteArray("\x00\x0D\xD7\xB0\x00", 5), ""},
      {"Date past 9999", {"f", "Date"}, "\x0D\x82\x24\x2D", ""},
      {"DateTime 24:00:00", {"f", "DateTime"}, QByteArray("\x0E\x00\xD6\x83\x00\x00\x00", 7), ""},
      {"decimal digit A", {"f", "FixedDecimal", 10, 0}, QByteArray("\x04\x01\x00\x3A", 4), ""},
      {"decimal of another scale", {"f", "FixedDecimal", 10, 2}, QByteArray("\x04\x01\x00\x30", 4), ""},
      {"decimal longer than its field", {"f", "FixedDecimal", 3, 2}, QByteArray("\x04\x02\x02\x12\x30", 5), "exactDecimal='1'"},
      {"decimal digits cut", {"f", "FixedDecimal", 19, 0}, QByteArray("\x04\x05\x00\x12", 4), ""},
      {"text past the record", {"f", "V_String", 10}, "\x85" "abc", ""},
      {"u16 text past the record", {"f", "String", 10}, QByteArray("\x01\x05\x00" "abc", 6), ""},
      {"text tag 0x02", {"f", "V_String", 10}, QByteArray("\x02\x01\x00" "a", 4), ""},
      {"value apart at no 0x01 block", {"f", "V_WString", 10}, QByteArray("\x11\x00\x00\x00\x00\x00\x00\x00\x00", 9), ""},
      {"a byte after the last value", {"f", "Int32"}, QByteArray("\x06\x06", 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E2Writer w;
    w.setFields({{"id", "Int32"}, c.field});
    // Puts record 2 first in the second block. Records 0 and 1 must still come out, and the number
    // in the message must count through the file, not restart in each block.
    w.setRecordsPerBlock(2);
    for (int i = 0; i < 4; ++i)
      w.addRecord({E2Value::integer(quint64(i)), i == 2 ? E2Value::raw(c.value) : E2Value::missing()});
    expectFailureOf(w.build(), "Cannot decode field 'f' of record 2 of e2 file '%1'", 2, c.attributes);
  }
  // A record that ends before its last field names that field.
  E2Writer w;
  w.setFields({{"id", "Int32"}, {"last", "Int32"}});
  w.addRecord({E2Value::integer(1), E2Value::integer(2)});
  // The single byte is a complete value for id, so nothing is left for last. This is the second
  // record, numbered 1 because counting starts at zero.
  w.addRawRecord("\x06");
  expectFailureOf(w.build(), "Cannot decode field 'last' of record 1 of e2 file '%1'", 1);
}

// A file of two blocks of two records (ids 0..3), each a record of one Int32 field.
QByteArray twoBlocks(E2Writer* w) {
  w->setFields({{"id", "Int32"}});
  w->setRecordsPerBlock(2);
  for (int i = 0; i < 4; ++i) w->addRecord({E2Value::integer(quint64(i))});
  return w->build();
}

TEST_F(E2ReaderTest, BlockAndFooterFaultsSayWhatAndWhere) {
  E2Writer w;
  const QByteArray good = twoBlocks(&w);
  // The text searched for is 14 bytes long, so this is the offset just behind it, where the first
  // block starts.
  const int stream = int(good.indexOf("</RecordInfo>\n") + 14);
  // A block has a kind byte, a four-byte size and then its data, so the search starts right behind
  // block 0. Only the size's low byte is read, which is enough while these blocks stay tiny.
  const int second = good.indexOf('\x02', stream + 5 + good[stream + 1]);  // kind byte of block 1
  // Overwrites as many bytes as it is given, so the file keeps its length and the other offsets
  // stay valid.
  auto replaced = [&](int at, const QByteArray& bytes) {
    QByteArray b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The second record block with other decompressed data (the footer still lists its offset).
  auto secondBlockWith = [&](const QByteArray& data) {
    const QByteArray packed = E2Writer::compress(data);
    QByteArray block(1, '\x02');
    const quint32 n = quint32(packed.size());
    block += QByteArray(reinterpret_cast<const char*>(&n), 4) + packed;
    // The cast keeps a size byte of 128 or more from turning negative. The sum covers the five
    // header bytes and the old data.
    const int oldSize = 5 + int(quint8(good[second + 1]));
    // The new block may differ in length. What follows then moves, but this block keeps its start,
    // so the offset listed for it is still right and the fault under test is reached first.
    QByteArray b = good.left(second) + block + good.mid(second + oldSize);
    return b;
  };
  const QByteArray record = QByteArray("\x02\x00\x00\x00\x07\x02", 6);  // size 2: Int32 2
  // Copies the number in the machine's own byte order, which matches the layout on a little-endian
  // machine.
  auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  struct Case {
    const char* what;
    QByteArray bytes;
    QString message;
    // Rows delivered before the failure, which shows when a fault is noticed. A wrong length word
    // (7 for a 6-byte record) or a disagreement with the index stops block 1 before its first row,
    // leaving 2. A missing second record is noticed after the first, giving 3. A trailing byte (13
    // = 6 + 6 + 1) or a missing footer is noticed after all 4, and header faults give 0.
    size_t rows;
  } cases[] = {
      {"unknown kind", replaced(second, "\x05"), QString("Cannot read e2 file '%1': unknown block kind (block at offset %2)").arg("%1", QString::number(second)), 2},
      {"no Snappy marker", replaced(second + 5, "\x0B"), QString("Cannot read e2 file '%1': the record block does not decompress (block at offset %2)").arg("%1", QString::number(second)), 2},
      {"length word", secondBlockWith(u32(7) + u32(1) + record), QString("Cannot read e2 file '%1': the record block's length word does not match its data (block at offset %2)").arg("%1", QString::number(second)), 2},
      {"bytes after the last record", secondBlockWith(u32(13) + u32(2) + record + record + QByteArray(1, '\0')), QString("Cannot read e2 file '%1': the record block holds bytes after its last record (block at offset %2)").arg("%1", QString::number(second)), 4},
      {"record past the block", secondBlockWith(u32(6) + u32(2) + record), "Cannot read record 3 of e2 file '%1': its size passes the end of its block", 3},
      {"count other than listed", secondBlockWith(u32(6) + u32(1) + record), QString("The block index of e2 file '%1' does not agree with its blocks: record block 1 is at offset %2 with 1 records, listed at %2 with 2").arg("%1", QString::number(second)), 2},
      {"offset other than listed", replaced(good.size() - 20 - 12, u32(quint32(second + 1))), QString("The block index of e2 file '%1' does not agree with its blocks: record block 1 is at offset %2 with 2 records, listed at %3 with 2").arg("%1", QString::number(second), QString::number(second + 1)), 2},
      {"no footer", good.left(good.size() - 1) + "X", "e2 file '%1' has no block index behind its blocks", 4},
      {"another version", replaced(64, u32(0x00440209)), "File '%1' is in a version of the e2 .yxdb layout that this reader does not read", 0},
      {"field list past the end", replaced(96, u32(quint32(good.size()))), "Cannot read metadata of file '%1'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailureOf(c.bytes, c.message, c.rows);
  }
  // The footer's totals: fewer blocks listed than read, more records stated than read.
  E2Writer one;
  one.setFields({{"id", "Int32"}});
  one.addRecord({E2Value::integer(1)});
  // A footer that lists no blocks, so the file's only block is the unlisted one. The check
  // precedes the block's rows, hence zero rows.
  QByteArray footer = QByteArray(8, '\xFF') + u32(0) + u32(0) + u32(0) + u32(0) + "YXE2";
  one.setFooter(footer);
  // stream was measured on the two-block file. It holds here because both files have the same
  // field list, so their first blocks start at the same offset.
  expectFailureOf(one.build(), QString("The block index of e2 file '%1' does not agree with its blocks: the record block at offset %2 is not listed").arg("%1", QString::number(stream)), 0);
}

TEST_F(E2ReaderTest, EveryTruncationFailsCleanlyAfterARowPrefix) {
  E2Writer w;
  w.setFields({{"id", "Int32"}, {"t", "V_WString", 1000}});
  // Five records make three blocks, and record 3 is stored apart, so the cuts fall in the header,
  // the field list, record blocks, a separate value and the footer.
  w.setRecordsPerBlock(2);
  for (int i = 0; i < 5; ++i)
    w.addRecord({E2Value::integer(quint64(i)), i == 3 ? E2Value::apart(QByteArray(300, 'q')) : E2Value::text("v")});
  const QByteArray file = w.build();
  // The whole file is the baseline: it must read completely, or the prefixes below would be
  // compared with nothing useful.
  const ReaderOutput full = run(file);
  ASSERT_FALSE(full.report.failed);
  ASSERT_EQ(full.rows.size(), 5u);
  // From the empty file up to one byte short of the whole. Each length is written as a new file,
  // so the work grows with the size; keep the file small.
  for (int n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    const ReaderOutput out = run(file.left(n));
    EXPECT_TRUE(out.report.failed);
    EXPECT_EQ(out.log.size(), 1);
    // Stops the test if there are too many rows, because the loop below uses r as an index into
    // full.rows.
    ASSERT_LE(out.rows.size(), full.rows.size());
    for (size_t r = 0; r < out.rows.size(); ++r) EXPECT_EQ(out.rows[r], full.rows[r]);
  }
}

}  // namespace
