// YxdbWriter: record encoding, metadata text, header and block stream of a .yxdb file.
#include "tests/support/YxdbWriter.h"

#include <QFile>
#include <cstring>
#include <liblzf/lzf.h>  // Debian liblzf-dev

// ---------------------------------------------------------------- values

YxdbValue YxdbValue::missing() { return YxdbValue(); }

YxdbValue YxdbValue::integer(qint64 v) {
  YxdbValue x;
  x.kind = Integer;
  x.integerValue = v;
  return x;
}

YxdbValue YxdbValue::number(double d) {
  YxdbValue x;
  x.kind = Number;
  x.numberValue = d;
  return x;
}

// The form matters only in variable-length fields; appendField doesn't look at it for fixed ones.
YxdbValue YxdbValue::text(const QString& s, YxdbVarForm form) {
  YxdbValue x;
  x.kind = Text;
  x.textValue = s;
  x.form = form;
  return x;
}

YxdbValue YxdbValue::bytes(const QByteArray& b, YxdbVarForm form) {
  YxdbValue x;
  x.kind = Bytes;
  x.bytesValue = b;
  x.form = form;
  return x;
}

// Bytes are copied into the field without conversion, so a V_String made this way holds Latin-1,
// where text() would give UTF-8.
YxdbValue YxdbValue::latin1(const QString& s, YxdbVarForm form) { return bytes(s.toLatin1(), form); }

YxdbValue YxdbValue::boolean(bool b) {
  YxdbValue x;
  x.kind = Boolean;
  x.boolValue = b;
  return x;
}

// The image covers the field's whole width, null flag or slot included. A short image leaves zeros
// behind it and a long one is cut.
YxdbValue YxdbValue::rawField(const QByteArray& image) {
  YxdbValue x;
  x.kind = RawField;
  x.bytesValue = image;
  return x;
}

// ---------------------------------------------------------------- field kinds

namespace {

enum class Kind {
  Unknown, Bool, Byte, Int16, Int32, Int64, Float, Double, FixedDecimal, String, WString,
  Date, Time, DateTime, VString, VWString, Blob, SpatialObj
};

// Type names match without regard to case. An unknown one gets width 0: it appears in the metadata
// but takes no bytes in a record.
Kind kindOf(const QString& type) {
  static const struct { const char* name; Kind kind; } names[] = {
      {"Bool", Kind::Bool},         {"Byte", Kind::Byte},
      {"Int16", Kind::Int16},       {"Int32", Kind::Int32},
      {"Int64", Kind::Int64},       {"Float", Kind::Float},
      {"Double", Kind::Double},     {"FixedDecimal", Kind::FixedDecimal},
      {"String", Kind::String},     {"WString", Kind::WString},
      {"Date", Kind::Date},         {"Time", Kind::Time},
      {"DateTime", Kind::DateTime}, {"V_String", Kind::VString},
      {"V_WString", Kind::VWString}, {"Blob", Kind::Blob},
      {"SpatialObj", Kind::SpatialObj}};
  for (const auto& n : names)
    if (type.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) return n.kind;
  return Kind::Unknown;
}

bool isVariable(Kind k) {
  return k == Kind::VString || k == Kind::VWString || k == Kind::Blob || k == Kind::SpatialObj;
}

// Shifting writes the low byte first whatever the host's byte order. appendLE builds on this with
// an 8-byte buffer, so its n must not exceed 8.
void putLE(char* p, quint64 v, int n) {
  for (int i = 0; i < n; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

void appendLE(QByteArray& out, quint64 v, int n) {
  char b[8];
  putLE(b, v, n);
  out.append(b, n);
}

// Each input character is looked at once, so the "&" of an inserted entity is not escaped again.
QString xmlEscape(const QString& s) {
  QString r;
  r.reserve(s.size());
  for (QChar c : s) {
    switch (c.unicode()) {
      case '&': r += QLatin1String("&amp;"); break;
      case '<': r += QLatin1String("&lt;"); break;
      case '>': r += QLatin1String("&gt;"); break;
      case '"': r += QLatin1String("&quot;"); break;
      case '\'': r += QLatin1String("&apos;"); break;
      default: r += c;
    }
  }
  return r;
}

qint64 asInteger(const YxdbValue& v) {
  switch (v.kind) {
    case YxdbValue::Integer: return v.integerValue;
    // The fraction is dropped, so 2.9 becomes 2. Text, bytes and missing values fall to the
    // default and give 0.
    case YxdbValue::Number: return qint64(v.numberValue);
    case YxdbValue::Boolean: return v.boolValue ? 1 : 0;
    default: return 0;
  }
}

double asNumber(const YxdbValue& v) {
  switch (v.kind) {
    case YxdbValue::Integer: return double(v.integerValue);
    case YxdbValue::Number: return v.numberValue;
    case YxdbValue::Boolean: return v.boolValue ? 1 : 0;
    default: return 0;
  }
}

// The bytes of a text-like value for a field whose text is one byte per character or UTF-8.
QByteArray byteText(const YxdbValue& v, bool utf8, int scale) {
  switch (v.kind) {
    case YxdbValue::Text: return utf8 ? v.textValue.toUtf8() : v.textValue.toLatin1();
    case YxdbValue::Bytes: return v.bytesValue;
    case YxdbValue::Integer: return QByteArray::number(v.integerValue);
    case YxdbValue::Number:
      // With a scale, 3.14159 at scale 2 gives "3.14". Without one, 17 significant digits are
      // enough to read the same double back.
      return scale >= 0 ? QByteArray::number(v.numberValue, 'f', scale)
                        : QByteArray::number(v.numberValue, 'g', 17);
    case YxdbValue::Boolean: return v.boolValue ? "1" : "0";
    default: return QByteArray();
  }
}

QByteArray utf16Bytes(const QString& s) {
  QByteArray b;
  b.resize(s.size() * 2);
  // The unit here is the UTF-16 code unit, so a character outside the basic plane takes four
  // bytes.
  for (int i = 0; i < s.size(); ++i) putLE(b.data() + 2 * i, s.at(i).unicode(), 2);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- layout

YxdbWriter::YxdbWriter() {}

// Call this before adding records: addRecord encodes at once with the current layout, and records
// already in the data are not encoded again. Bool, Int32 and V_String, for example, give a fixed
// size of 1 + 5 + 4 = 10.
void YxdbWriter::setFields(const std::vector<YxdbField>& fields) {
  fields_ = fields;
  kinds_.clear();
  fixedSize_ = 0;
  hasVarData_ = false;
  for (const YxdbField& f : fields_) {
    const Kind kind = kindOf(f.type);
    kinds_.push_back(int(kind));
    fixedSize_ += fieldWidth(f);
    hasVarData_ = hasVarData_ || isVariable(kind);
  }
}

// Only the metadata text is replaced. Records still follow the fields given to setFields, so the
// two can differ.
void YxdbWriter::setMetadataXml(const QString& xml) {
  rawXml_ = xml;
  useRawXml_ = true;
}

namespace {

int widthOf(Kind kind, int size) {
  // A negative size means none was given; metadataXml leaves the attribute out in that case.
  if (size < 0) size = 0;
  switch (kind) {
    case Kind::Bool: return 1;
    case Kind::Byte: return 2;
    case Kind::Int16: return 3;
    case Kind::Int32: return 5;
    case Kind::Int64: return 9;
    case Kind::Float: return 5;
    case Kind::Double: return 9;
    // The extra byte here and in the other fixed types is the null flag, so a WString of size 16
    // takes 33 bytes and a Date 10 + 1. Bool has none, because its single byte also holds the
    // missing state.
    case Kind::FixedDecimal: return size + 1;
    case Kind::String: return size + 1;
    case Kind::WString: return 2 * size + 1;
    case Kind::Date: return 11;
    case Kind::Time: return 9;
    case Kind::DateTime: return 20;
    case Kind::VString:
    case Kind::VWString:
    case Kind::Blob:
    case Kind::SpatialObj: return 4;
    case Kind::Unknown: return 0;
  }
  return 0;
}

}  // namespace

int YxdbWriter::fieldWidth(const YxdbField& f) { return widthOf(kindOf(f.type), f.size); }

QString YxdbWriter::metadataXml() const {
  if (useRawXml_) return rawXml_;
  QString xml;
  if (root_ == MetadataRoot::MetaInfo) xml += QLatin1String("<MetaInfo connection=\"Output\">\n");
  xml += QLatin1String("<RecordInfo>\n");
  for (const YxdbField& f : fields_) {
    xml += QLatin1String("\t<Field name=\"") + xmlEscape(f.name) + QLatin1Char('"');
    if (f.size >= 0) xml += QLatin1String(" size=\"") + QString::number(f.size) + QLatin1Char('"');
    if (f.scale >= 0) xml += QLatin1String(" scale=\"") + QString::number(f.scale) + QLatin1Char('"');
    xml += QLatin1String(" type=\"") + xmlEscape(f.type) + QLatin1String("\"/>\n");
  }
  xml += QLatin1String("</RecordInfo>\n");
  if (root_ == MetadataRoot::MetaInfo) xml += QLatin1String("</MetaInfo>\n");
  return xml;
}

// ---------------------------------------------------------------- records

// Writes one field's image at the end of fixed; a variable value that lies elsewhere goes to the
// end of var, and its slot holds the distance from the slot's first byte to the value's header.
void YxdbWriter::appendField(QByteArray& fixed, QByteArray& var, int fixedStart, size_t column,
                             const YxdbValue& v) const {
  const YxdbField& field = fields_[column];
  const Kind kind = Kind(kinds_[column]);
  const int width = widthOf(kind, field.size);
  const int at = fixed.size();
  fixed.append(QByteArray(width, '\0'));
  // The pointer is taken after the append, which may move the buffer. fixed must not grow again
  // before the last write through p.
  char* p = fixed.data() + at;
  if (width == 0) return;

  if (v.kind == YxdbValue::RawField) {
    memcpy(p, v.bytesValue.constData(), size_t(qMin(width, v.bytesValue.size())));
    return;
  }

  if (!isVariable(kind)) {
    if (kind == Kind::Bool) {
      // Bool has three states in one byte: 0, 1, and 2 for missing.
      if (v.kind == YxdbValue::Missing) p[0] = 2;
      else if (v.kind == YxdbValue::Bytes) p[0] = v.bytesValue.isEmpty() ? 0 : v.bytesValue[0];
      else p[0] = char(asInteger(v));
      return;
    }
    const int valueWidth = width - 1;  // every other fixed field ends with its null flag
    if (v.kind == YxdbValue::Missing) {
      // Only the flag is set; the value bytes stay zero from the append above.
      p[valueWidth] = 1;
      return;
    }
    if (v.kind == YxdbValue::Bytes && kind != Kind::String) {
      memcpy(p, v.bytesValue.constData(), size_t(qMin(valueWidth, v.bytesValue.size())));
      return;
    }
    switch (kind) {
      // Only the low eight bits are kept, so 300 is written as 44.
      case Kind::Byte: p[0] = char(asInteger(v)); break;
      case Kind::Int16: putLE(p, quint64(asInteger(v)), 2); break;
      case Kind::Int32: putLE(p, quint64(asInteger(v)), 4); break;
      case Kind::Int64: putLE(p, quint64(asInteger(v)), 8); break;
      case Kind::Float: {
        float f = float(asNumber(v));
        quint32 bits;
        memcpy(&bits, &f, 4);
        putLE(p, bits, 4);
        break;
      }
      case Kind::Double: {
        double d = asNumber(v);
        quint64 bits;
        memcpy(&bits, &d, 8);
        putLE(p, bits, 8);
        break;
      }
      case Kind::WString: {
        const QString s = v.textValue;
        // Text longer than the field is cut at a code unit, which can split a surrogate pair.
        const int n = qMin(s.size(), valueWidth / 2);
        for (int i = 0; i < n; ++i) putLE(p + 2 * i, s.at(i).unicode(), 2);
        break;
      }
      default: {  // String, FixedDecimal, Date, Time, DateTime: bytes, zero padded
        // A String is encoded as UTF-8 and cut by bytes, so "Zürich" needs seven of them. The
        // other types handled here take Latin-1, and a number is written with the field's scale.
        const QByteArray b = byteText(v, kind == Kind::String, field.scale);
        memcpy(p, b.constData(), size_t(qMin(valueWidth, b.size())));
        break;
      }
    }
    return;
  }

  // Variable-length value.
  if (v.kind == YxdbValue::Missing) {
    // A slot word of 1 means missing, while 0 means empty.
    putLE(p, 1, 4);
    return;
  }
  QByteArray b;
  if (v.kind == YxdbValue::Text)
    b = kind == Kind::VWString ? utf16Bytes(v.textValue) : v.textValue.toUtf8();
  else
    b = byteText(v, true, -1);

  YxdbVarForm form = v.form;
  if (form == YxdbVarForm::Auto) {
    const int slotMax = kind == Kind::VWString ? 2 : 3;
    if (b.isEmpty()) {
      putLE(p, 0, 4);
      return;
    }
    // The two letters "ok" fit the slot of a V_String; 14 bytes get a one-byte header and 200
    // bytes a four-byte one. A V_WString goes in the slot only as exactly one code unit.
    form = b.size() <= slotMax && (kind != Kind::VWString || b.size() == 2) ? YxdbVarForm::InSlot
           : b.size() <= 127                                                 ? YxdbVarForm::Header1
                                                                             : YxdbVarForm::Header4;
  }
  if (form == YxdbVarForm::InSlot) {
    // When the caller forces this form, a longer value is cut to what the slot can hold.
    const int n = qMin(b.size(), kind == Kind::VWString ? 2 : 3);
    memcpy(p, b.constData(), size_t(n));
    // At most three bytes are copied, so the slot's last byte is free for the length. "ok" gives
    // the bytes 6F 6B 00 20.
    p[3] = char(p[3] | (n << 4));  // the length in bits 28 to 29 of the slot word
    return;
  }
  // The one-byte header holds size * 2 + 1, which reaches 255 at 127 bytes. A longer value moves
  // to the four-byte form even if the caller asked for the short one.
  if (form == YxdbVarForm::Header1 && b.size() > 127) form = YxdbVarForm::Header4;
  // The 4 is the length word that encodeRecord puts between the fixed part and var. With a fixed
  // size of 10, a slot at 6 and var still empty, the header is at 14 and the slot holds 8.
  const int headerAt = fixedStart + 4 + var.size();  // from the record's first byte
  putLE(p, quint64(headerAt - at), 4);
  if (form == YxdbVarForm::Header1)
    var.append(char(b.size() * 2 + 1));
  else
    appendLE(var, quint64(b.size()) * 2, 4);
  var.append(b);
}

// The fixed part comes first, then the length of the variable part, then its bytes. The full fixed
// size is passed along because slot distances depend on it while fixed is still growing.
QByteArray YxdbWriter::encodeRecord(const YxdbRecord& values) const {
  QByteArray fixed;
  QByteArray var;
  const int fixedLength = fixedSize();
  fixed.reserve(fixedLength);
  const YxdbValue missing;
  // A record with too few values is filled up with missing ones; surplus values are ignored.
  for (size_t i = 0; i < fields_.size(); ++i)
    appendField(fixed, var, fixedLength, i, i < values.size() ? values[i] : missing);
  // The length word is written whenever the layout has a variable field, even if all values sit in
  // their slots and the length is 0.
  if (hasVarData()) {
    appendLE(fixed, quint64(var.size()), 4);
    fixed.append(var);
  }
  return fixed;
}

void YxdbWriter::addRecord(const YxdbRecord& values) {
  data_.append(encodeRecord(values));
  ++records_;
}

// The bytes are taken as they are, without a check against the layout. With countsAsRecord false
// they enter the data while the record count stays as it was.
void YxdbWriter::addRawRecord(const QByteArray& bytes, bool countsAsRecord) {
  data_.append(bytes);
  if (countsAsRecord) ++records_;
}

// Fields, block size and the other settings stay, so the same layout can be filled again.
void YxdbWriter::clearRecords() {
  data_.clear();
  records_ = 0;
}

// ---------------------------------------------------------------- file

QByteArray YxdbWriter::word32(quint32 w) {
  QByteArray b(4, '\0');
  putLE(b.data(), w, 4);
  return b;
}

QByteArray YxdbWriter::compressBlock(const QByteArray& data) {
  // An empty result tells blockBytes to store the block uncompressed.
  if (data.isEmpty()) return QByteArray();
  // Room for the worst case of incompressible data, so that liblzf writes literal runs rather
  // than giving up; a block it still cannot compress is stored by the caller.
  QByteArray out(data.size() + data.size() / 16 + 64, '\0');
  const unsigned int n = lzf_compress(data.constData(), unsigned(data.size()), out.data(),
                                      unsigned(out.size()));
  if (n == 0) return QByteArray();
  out.resize(int(n));
  return out;
}

QByteArray YxdbWriter::metadataBytes() const {
  QByteArray b = utf16Bytes(metadataXml());
  // This is a terminating zero code unit. The length in the header includes it.
  b.append(2, '\0');
  return b;
}

QByteArray YxdbWriter::headerBytes() const {
  QByteArray h(512, '\0');
  const char description[] = "Alteryx Database File (ExtraIO test writer)\r\n";
  memcpy(h.data(), description, sizeof description - 1);
  // The metadata length is counted in UTF-16 code units, not bytes, hence the division by two.
  const qint32 units = useLengthOverride_ ? lengthOverride_ : qint32(metadataBytes().size() / 2);
  putLE(h.data() + 80, quint32(units), 4);
  putLE(h.data() + 104, quint64(useCountOverride_ ? countOverride_ : records_), 8);
  putLE(h.data() + 112, compressed_ ? 1 : 0, 4);
  return h;
}

QByteArray YxdbWriter::blockBytes() const {
  QByteArray out;
  int index = 0;
  // The data is cut by size alone, so a record may run across two blocks. 600000 bytes in blocks
  // of 262144 give two full blocks and one of 75712. The block size must be above zero, or the
  // loop would not advance.
  for (int pos = 0; pos < data_.size(); pos += blockSize_, ++index) {
    const QByteArray block = data_.mid(pos, blockSize_);
    if (!compressed_) {
      out.append(word32(quint32(block.size())));
      out.append(block);
      continue;
    }
    // Alternate stores the blocks with odd index, so the first block is still offered for
    // compression.
    const bool stored = stored_ == StoredBlocks::All || (stored_ == StoredBlocks::Alternate && index % 2 == 1);
    const QByteArray packed = stored ? QByteArray() : compressBlock(block);
    if (packed.isEmpty()) {
      // The top bit of the length word marks a block stored as it is; the remaining bits hold its
      // size.
      out.append(word32(quint32(block.size()) | 0x80000000u));
      out.append(block);
    } else {
      out.append(word32(quint32(packed.size())));
      out.append(packed);
    }
  }
  return out;
}

// The order is fixed: the 512-byte header, the metadata whose length it gives, the blocks, then
// any trailing bytes.
QByteArray YxdbWriter::build() const {
  QByteArray file = headerBytes();
  file.append(metadataBytes());
  file.append(blockBytes());
  file.append(trailing_);
  return file;
}

bool YxdbWriter::writeFile(const QString& path) const {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = build();
  // QFile buffers writes, so a full disk may show only at the flush; both results must be good for
  // the file to count as written.
  return f.write(bytes) == bytes.size() && f.flush();
}
