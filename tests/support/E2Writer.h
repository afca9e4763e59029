// E2Writer: builds .yxdb files of the e2 layout for tests, benchmarks and fuzz seeds.
//
// A file is the 100-byte header, the field list as UTF-8 XML, the block stream and the footer:
// per block of records, first a 0x01 block for each value of those records that is stored apart,
// then the record block (kind 0x02: its Snappy-compressed data, marker byte 0x0A first), and, when
// asked, a spatial index block 0x03 after it; a 0x04 block at the end when asked; then 0x00 and
// the footer (8 bytes 0xFF, per record block its offset and record count, the block and record
// totals, "YXE2").
//
// Typical use:
//   E2Writer w;
//   w.setFields({{"id", "Int32"}, {"name", "V_String"}});
//   w.addRecord({E2Value::integer(1), E2Value::text("one")});
//   QByteArray file = w.build();
//
// What a file can get wrong is reachable: raw values and records, the version words, the field
// list text, the footer's bytes.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

#include "tests/support/YxdbWriter.h"

// One value of a record, encoded by its field's type.
struct E2Value {
  enum Kind { Missing, Integer, Boolean, Number, Date, DateTime, Decimal, Text, Apart, Raw };
  Kind kind = Missing;
  quint64 integerValue = 0;
  int tagBytes = -1;     // Integer: 0, 1, 2, 4 or 8 bytes after the tag; -1: the fewest that hold it
  double numberValue = 0;     // Number: Float or Double by the field; a Double 0 is the lone tag 0x06
  bool booleanValue = false;
  quint32 days = 0;      // Date, DateTime: days since 1899-12-30
  quint32 hundredths = 0;  // DateTime: hundredths of a second since midnight
  QByteArray digits;     // Decimal: the digits, "130000000"
  int scale = 0;
  bool negative = false;
  QByteArray bytes;      // Text, Apart: UTF-8; Raw: the value's bytes, tag included
  int missingTag = -1;   // Missing: the tag byte; -1: 0x40 | the type's tag

  static E2Value missing(int tag = -1);
  static E2Value integer(quint64 v, int tagBytes = -1);
  static E2Value boolean(bool b);
  static E2Value number(double d);
  static E2Value date(quint32 days);
  static E2Value dateTime(quint32 days, quint32 hundredths);
  static E2Value decimal(const QByteArray& digits, int scale, bool negative = false);
  static E2Value text(const QByteArray& utf8);   // 0x80 | n up to 127 bytes, else the u16 form
  static E2Value apart(const QByteArray& utf8);  // stored in a 0x01 block, tag 0x11
  static E2Value raw(const QByteArray& bytes);
};

typedef std::vector<E2Value> E2Record;

class E2Writer {
 public:
  void setFields(const std::vector<YxdbField>& fields) { fields_ = fields; }
  // The field list text written instead of the one made from the fields.
  void setFieldListXml(const QByteArray& xml) { xml_ = xml; useXml_ = true; }
  QByteArray fieldListXml() const;

  void addRecord(const E2Record& values);
  // The record's bytes as they are (its size word is made for it).
  void addRawRecord(const QByteArray& bytes);
  qint64 recordCount() const { return qint64(records_.size()); }

  void setRecordsPerBlock(int n) { perBlock_ = n < 1 ? 1 : n; }
  void setSpatialIndexBlocks(bool on) { spatial_ = on; }
  void setVersion(quint32 word1, quint32 word2) { version1_ = word1; version2_ = word2; }
  // The bytes written after the stream's 0x00 instead of the footer.
  void setFooter(const QByteArray& bytes) { footer_ = bytes; useFooter_ = true; }

  QByteArray build() const;
  bool writeFile(const QString& path) const;

  // One value as the field's type encodes it; a value stored apart refers to apartOffset.
  static QByteArray encodeValue(const YxdbField& field, const E2Value& value, quint64 apartOffset = 0);
  // 0x0A, then the raw Snappy stream of data.
  static QByteArray compress(const QByteArray& data);

 private:
  // A record without values apart is encoded when it is added, into encoded_; one with them
  // keeps its values, as their offsets are known only when the file is built.
  struct Record {
    E2Record values;
    qint64 start;
    int length;
    bool encoded;
  };
  QByteArray encoded_;
  std::vector<YxdbField> fields_;
  QByteArray xml_;
  bool useXml_ = false;
  std::vector<Record> records_;
  int perBlock_ = 100000;
  bool spatial_ = false;
  quint32 version1_ = 0x00440208u;
  quint32 version2_ = 0x40000001u;
  QByteArray footer_;
  bool useFooter_ = false;
};
