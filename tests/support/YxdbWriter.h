// YxdbWriter: builds .yxdb files for tests, benchmarks and the sample job.
//
// A file is a 512-byte header, the field list as UTF-16LE XML (a RecordInfo element, optionally
// wrapped in MetaInfo), then blocks of record data: each block a 4-byte length word and a payload,
// either stored (uncompressed files; bit 31 set in compressed files) or LZF-compressed with
// liblzf. Records are laid end to end with no regard to block boundaries.
//
// Typical use:
//   YxdbWriter w;
//   w.setFields({{"id", "Int32"}, {"name", "V_String"}});
//   w.addRecord({YxdbValue::integer(1), YxdbValue::text("one")});
//   QByteArray file = w.build();
//
// Everything a file can get wrong is reachable: raw metadata text, a lying record count or
// metadata length, stored or compressed blocks of any size, raw record bytes, raw field bytes,
// trailing bytes after the last block.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// One field of the record layout and of the metadata.
struct YxdbField {
  QString name;
  QString type;      // "Bool", "Byte", "Int16", ... as written into the metadata
  int size = -1;     // String, WString, FixedDecimal; -1: no "size" attribute
  int scale = -1;    // FixedDecimal: written as a "scale" attribute when >= 0
};

// How a variable-length value (V_String, V_WString, Blob, SpatialObj) is placed.
enum class YxdbVarForm {
  Auto,     // empty: slot 0; fits the slot: in the slot; up to 127 bytes: 1-byte header; else 4-byte
  InSlot,   // in the slot itself (1 to 3 bytes; V_WString: one code unit)
  Header1,  // elsewhere, 1-byte header (length * 2 + 1), length <= 127
  Header4,  // elsewhere, 4-byte header (length * 2)
};

// One field's value in a record.
struct YxdbValue {
  enum Kind {
    Missing,   // null flag 1 (fixed fields), slot word 1 (variable fields), byte 2 (Bool)
    Integer,   // Byte, Int16, Int32, Int64 (also Bool: the raw byte; Float/Double: converted)
    Number,    // Float, Double (also FixedDecimal: formatted; integers: truncated)
    Text,      // String/V_String as UTF-8, WString/V_WString as UTF-16, Date/Time/DateTime and
               // FixedDecimal as Latin-1
    Bytes,     // raw value bytes: Blob, SpatialObj, or String/V_String bytes as they are
               // (Latin-1, invalid UTF-8); for other fixed fields the value bytes, null flag 0
    Boolean,   // Bool
    RawField,  // the field's whole image in the fixed part (fixed fields: width bytes including
               // the null flag; variable fields: the 4 slot bytes), padded with zeros / cut
  };

  Kind kind = Missing;
  qint64 integerValue = 0;
  double numberValue = 0;
  QString textValue;
  QByteArray bytesValue;
  bool boolValue = false;
  YxdbVarForm form = YxdbVarForm::Auto;

  static YxdbValue missing();
  static YxdbValue integer(qint64 v);
  static YxdbValue number(double d);
  static YxdbValue text(const QString& s, YxdbVarForm form = YxdbVarForm::Auto);
  static YxdbValue bytes(const QByteArray& b, YxdbVarForm form = YxdbVarForm::Auto);
  static YxdbValue latin1(const QString& s, YxdbVarForm form = YxdbVarForm::Auto);  // bytes(s.toLatin1())
  static YxdbValue boolean(bool b);
  static YxdbValue rawField(const QByteArray& image);
};

typedef std::vector<YxdbValue> YxdbRecord;

class YxdbWriter {
 public:
  enum class StoredBlocks { None, All, Alternate };  // compressed files: which blocks are stored
  enum class MetadataRoot { RecordInfo, MetaInfo };  // MetaInfo wraps the RecordInfo element

  YxdbWriter();

  // --- Layout and metadata
  void setFields(const std::vector<YxdbField>& fields);
  const std::vector<YxdbField>& fields() const { return fields_; }
  // Replaces the metadata text that is written (the fields still lay out the records). The text is
  // written as it is, followed by one zero code unit that the length counts.
  void setMetadataXml(const QString& xml);
  // The metadata text that build() writes (without the zero code unit).
  QString metadataXml() const;
  void setMetadataRoot(MetadataRoot root) { root_ = root; }

  // Width of the fixed part, and whether a variable part follows it.
  int fixedSize() const { return fixedSize_; }
  bool hasVarData() const { return hasVarData_; }
  // Width of one field in the fixed part (0 for an unknown type).
  static int fieldWidth(const YxdbField& field);

  // --- Records
  // Encodes one record: fixed part, then (when a variable field exists) the 32-bit length V and V
  // bytes of variable data. Values beyond the field count are ignored, missing ones are Missing.
  QByteArray encodeRecord(const YxdbRecord& values) const;
  void addRecord(const YxdbRecord& values);
  // Appends bytes to the record data as they are, and counts one record (pass countsAsRecord false
  // to append bytes only, e.g. a partial record).
  void addRawRecord(const QByteArray& bytes, bool countsAsRecord = true);
  // The record data stream, all records end to end, before it is cut into blocks.
  const QByteArray& recordData() const { return data_; }
  qint64 recordCount() const { return records_; }
  void clearRecords();

  // --- File options
  void setCompressed(bool on) { compressed_ = on; }
  // Bytes of record data per block (the last block may be shorter); at least 1.
  void setBlockSize(int bytes) { blockSize_ = bytes < 1 ? 1 : bytes; }
  void setStoredBlocks(StoredBlocks which) { stored_ = which; }
  // Writes this record count (any value, negative ones included) into the header instead of the
  // number of records added.
  void setRecordCountOverride(qint64 count) { countOverride_ = count; useCountOverride_ = true; }
  // Writes this metadata length (UTF-16 units) into the header instead of the true one.
  void setMetadataLengthOverride(qint32 units) { lengthOverride_ = units; useLengthOverride_ = true; }
  // Bytes written after the last block (real files carry a block index there).
  void setTrailingBytes(const QByteArray& bytes) { trailing_ = bytes; }

  // --- Output
  QByteArray headerBytes() const;    // 512 bytes
  QByteArray metadataBytes() const;  // UTF-16LE text and its zero code unit
  QByteArray blockBytes() const;     // the block stream
  QByteArray build() const;          // header + metadata + blocks + trailing bytes
  bool writeFile(const QString& path) const;

  // liblzf compression of one block payload; empty when the data does not compress.
  static QByteArray compressBlock(const QByteArray& data);
  // A 4-byte little-endian word, for hand-made block streams.
  static QByteArray word32(quint32 w);

 private:
  void appendField(QByteArray& fixed, QByteArray& var, int fixedStart, size_t column,
                   const YxdbValue& value) const;

  std::vector<YxdbField> fields_;
  std::vector<int> kinds_;  // per field, the writer's own classification of its type
  int fixedSize_ = 0;
  bool hasVarData_ = false;
  QString rawXml_;
  bool useRawXml_ = false;
  MetadataRoot root_ = MetadataRoot::RecordInfo;
  QByteArray data_;
  qint64 records_ = 0;
  bool compressed_ = true;
  int blockSize_ = 65536;
  StoredBlocks stored_ = StoredBlocks::None;
  qint64 countOverride_ = 0;
  bool useCountOverride_ = false;
  qint32 lengthOverride_ = 0;
  bool useLengthOverride_ = false;
  QByteArray trailing_;
};
