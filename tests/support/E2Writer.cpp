// The e2 test writer: values encoded by their fields' types, records grouped into Snappy blocks,
// values stored apart in blocks of their own before the record block that refers to them.
#include "tests/support/E2Writer.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <snappy.h>  // Debian libsnappy-dev
#include <string>

namespace {

// Appends the low n bytes of v, least significant first, and drops the higher ones: v 0x0102 with
// n 3 gives 02 01 00. n may be 0, which appends nothing, and must not pass 8.
void putLe(QByteArray* out, quint64 v, int n) {
  for (int i = 0; i < n; ++i) out->append(char((v >> (8 * i)) & 0xFF));
}

// The ampersand goes first; replaced later, it would also hit the & of the entities just written
// and turn &lt; into &amp;lt;.
QByteArray xmlEscaped(const QString& s) {
  QString t = s;
  t.replace("&", "&amp;").replace("\"", "&quot;").replace("<", "&lt;").replace(">", "&gt;");
  return t.toUtf8();
}

// The tag of a full value of the type, whose 0x40 form is its missing value.
int fullTag(const QString& type) {
  if (type == "Bool") return 0x03;
  if (type == "Byte" || type == "Int16" || type == "Int32") return 0x09;
  if (type == "Int64") return 0x0A;
  if (type == "Float") return 0x0B;
  if (type == "Double") return 0x0C;
  if (type == "Date") return 0x0D;
  if (type == "DateTime") return 0x0E;
  if (type == "FixedDecimal") return 0x0C;
  return 0x01;
}

// There is no three-byte form, so 0xFFFF takes 2 bytes and 0x10000 takes 4. Zero takes none, as
// its tag alone says it. v is unsigned: a negative number cast to it takes 8.
int fewestBytes(quint64 v) {
  if (v == 0) return 0;
  if (v < 0x100) return 1;
  if (v < 0x10000) return 2;
  if (v < 0x100000000ull) return 4;
  return 8;
}

}  // namespace

E2Value E2Value::missing(int tag) { E2Value v; v.missingTag = tag; return v; }
E2Value E2Value::integer(quint64 i, int tagBytes) { E2Value v; v.kind = Integer; v.integerValue = i; v.tagBytes = tagBytes; return v; }
E2Value E2Value::boolean(bool b) { E2Value v; v.kind = Boolean; v.booleanValue = b; return v; }
E2Value E2Value::number(double d) { E2Value v; v.kind = Number; v.numberValue = d; return v; }
E2Value E2Value::date(quint32 days) { E2Value v; v.kind = Date; v.days = days; return v; }
E2Value E2Value::dateTime(quint32 days, quint32 hundredths) {
  E2Value v; v.kind = DateTime; v.days = days; v.hundredths = hundredths; return v;
}
E2Value E2Value::decimal(const QByteArray& digits, int scale, bool negative) {
  E2Value v; v.kind = Decimal; v.digits = digits; v.scale = scale; v.negative = negative; return v;
}
E2Value E2Value::text(const QByteArray& utf8) { E2Value v; v.kind = Text; v.bytes = utf8; return v; }
E2Value E2Value::apart(const QByteArray& utf8) { E2Value v; v.kind = Apart; v.bytes = utf8; return v; }
E2Value E2Value::raw(const QByteArray& bytes) { E2Value v; v.kind = Raw; v.bytes = bytes; return v; }

// Text given by setFieldListXml replaces the list only here; values are still encoded by fields_,
// so the two can be made to disagree. A negative scale or size leaves out its attribute.
QByteArray E2Writer::fieldListXml() const {
  if (useXml_) return xml_;
  QByteArray xml = "<RecordInfo>\n";
  for (const YxdbField& f : fields_) {
    xml += "\t<Field name=\"" + xmlEscaped(f.name) + "\"";
    if (f.scale >= 0) xml += " scale=\"" + QByteArray::number(f.scale) + "\"";
    if (f.size >= 0) xml += " size=\"" + QByteArray::number(f.size) + "\"";
    xml += " type=\"" + xmlEscaped(f.type) + "\"/>\n";
  }
  return xml + "</RecordInfo>\n";
}

// Call setFields first: a record without values apart is encoded here, by the fields set at this
// moment, while one with them is encoded by the fields set when build() runs. Values beyond the
// last field are dropped, and a short record stays short.
void E2Writer::addRecord(const E2Record& values) {
  for (const E2Value& v : values) {
    if (v.kind == E2Value::Apart) {
      records_.push_back({values, 0, 0, false});
      return;
    }
  }
  const qint64 start = encoded_.size();
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) encoded_ += encodeValue(fields_[i], values[i]);
  records_.push_back({E2Record(), start, int(encoded_.size() - start), true});
}

void E2Writer::addRawRecord(const QByteArray& bytes) {
  // The start is read before the bytes are appended; after the append it would point past them.
  records_.push_back({E2Record(), encoded_.size(), bytes.size(), true});
  encoded_ += bytes;
}

QByteArray E2Writer::encodeValue(const YxdbField& field, const E2Value& v, quint64 apartOffset) {
  QByteArray out;
  switch (v.kind) {
    case E2Value::Missing:
      // With no tag given, an Int32 field writes 0x40 | 0x09 = 0x49.
      out.append(char(v.missingTag >= 0 ? v.missingTag : 0x40 | fullTag(field.type)));
      break;
    case E2Value::Integer: {
      const int n = v.tagBytes >= 0 ? v.tagBytes : fewestBytes(v.integerValue);
      // The tag tells the byte count: 300 needs 2 bytes and becomes 08 2C 01. A tagBytes too small
      // for the value cuts off its high bytes.
      out.append(char(n == 0 ? 0x06 : n == 1 ? 0x07 : n == 2 ? 0x08 : n == 4 ? 0x09 : 0x0A));
      putLe(&out, v.integerValue, n);
      break;
    }
    case E2Value::Boolean: out.append(char(v.booleanValue ? 0x15 : 0x14)); break;
    case E2Value::Number:
      if (field.type == "Float") {
        const float f = float(v.numberValue);
        out.append(char(0x0B));
        out.append(reinterpret_cast<const char*>(&f), 4);
      } else if (v.numberValue == 0 && !std::signbit(v.numberValue)) {
        // The signbit test keeps -0.0 out of this branch: it compares equal to 0, but the lone tag
        // would lose its sign.
        out.append(char(0x06));
      } else {
        out.append(char(0x0C));
        out.append(reinterpret_cast<const char*>(&v.numberValue), 8);
      }
      break;
    case E2Value::Date:
      out.append(char(0x0D));
      putLe(&out, v.days, 3);
      break;
    case E2Value::DateTime:
      out.append(char(0x0E));
      // The time goes before the days, the reverse of the arguments of dateTime(). Three bytes are
      // enough, as a day has 8640000 hundredths, below 2^24.
      putLe(&out, v.hundredths, 3);
      putLe(&out, v.days, 3);
      break;
    case E2Value::Decimal: {
      // d is one less than the digit count, so digits needs at least one character, all of them
      // '0' to '9'. "130000000" has 9 digits: d is 8 and 5 bytes follow, 13 00 00 00 00, the last
      // low nibble unused.
      const int d = v.digits.size() - 1;
      out.append(char(0x04));
      out.append(char(d));
      // The sign takes the top bit, which leaves seven bits for the scale.
      out.append(char(v.scale | (v.negative ? 0x80 : 0)));
      QByteArray packed(d / 2 + 1, '\0');
      for (int i = 0; i <= d; ++i) {
        const int nibble = v.digits[i] - '0';
        packed[i / 2] = char(packed[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
      }
      out += packed;
      break;
    }
    case E2Value::Text:
      if (v.bytes.size() <= 127) {
        // The length shares the byte with the 0x80 flag, hence the limit of 127: "one" becomes 83
        // 6F 6E 65.
        out.append(char(0x80 | v.bytes.size()));
      } else {
        out.append(char(0x01));
        // Two length bytes reach 65535; a longer text belongs in apart().
        putLe(&out, quint64(v.bytes.size()), 2);
      }
      out += v.bytes;
      break;
    case E2Value::Apart:
      out.append(char(0x11));
      putLe(&out, apartOffset, 8);
      break;
    case E2Value::Raw: out = v.bytes; break;
  }
  return out;
}

QByteArray E2Writer::compress(const QByteArray& data) {
  std::string packed;
  snappy::Compress(data.constData(), size_t(data.size()), &packed);
  return QByteArray(1, char(0x0A)) + QByteArray(packed.data(), int(packed.size()));
}

QByteArray E2Writer::build() const {
  const QByteArray xml = fieldListXml();
  QByteArray out = "Alteryx e2 Database file";
  out += QByteArray(64 - out.size(), ' ');
  putLe(&out, version1_, 4);
  putLe(&out, version2_, 4);
  // This filler and the size word after it bring the header to 64 + 8 + 24 + 4 = 100 bytes.
  out += QByteArray(24, '\0');
  putLe(&out, quint64(xml.size()), 4);
  out += xml;

  QByteArray index;
  quint64 blocks = 0;
  // 250 records at 100 per block make blocks of 100, 100 and 50. Without records no block is
  // written, but the end byte and footer still are.
  for (size_t first = 0; first < records_.size(); first += size_t(perBlock_)) {
    const size_t last = std::min(records_.size(), first + size_t(perBlock_));
    // Records gather here and not in out, because out receives the blocks of values apart while
    // the loop runs, and those must precede the record block.
    QByteArray body;
    bool anyApart = false;
    for (size_t r = first; r < last; ++r) {
      QByteArray record;
      bool apart = false;
      if (records_[r].encoded) {
        record = encoded_.mid(int(records_[r].start), records_[r].length);
      } else {
        const E2Record& values = records_[r].values;
        for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
          quint64 offset = 0;
          if (values[i].kind == E2Value::Apart) {
            // The value's block goes before the record block.
            offset = quint64(out.size());
            const QByteArray packed = compress(values[i].bytes);
            out.append(char(0x01));
            // The packed size counts the marker byte that compress() puts first; the next word is
            // the size before compression.
            putLe(&out, quint64(packed.size()), 4);
            putLe(&out, quint64(values[i].bytes.size()), 4);
            out += QByteArray(16, '\x5A');
            out += packed;
            apart = true;
          }
          // For a value apart, offset is the place in the file of its block's 0x01 byte, taken
          // before the block was appended.
          record += encodeValue(fields_[i], values[i], offset);
        }
      }
      anyApart = anyApart || apart;
      // The top bit marks a record with a value apart: one holding just that value is 9 bytes, so
      // its word is 0x80000009. The block's own size word below is flagged the same way if one of
      // its records is.
      putLe(&body, quint64(record.size()) | (apart ? 0x80000000u : 0), 4);
      body += record;
    }
    QByteArray data;
    putLe(&data, quint64(body.size()) | (anyApart ? 0x80000000u : 0), 4);
    putLe(&data, quint64(last - first), 4);
    data += body;
    const QByteArray packed = compress(data);
    // The offset must be read here, after the blocks of values apart and before the 0x02 byte, to
    // point at the record block itself.
    putLe(&index, quint64(out.size()), 8);
    putLe(&index, quint64(last - first), 4);
    ++blocks;
    out.append(char(0x02));
    putLe(&out, quint64(packed.size()), 4);
    out += packed;
    if (spatial_) {
      out.append(char(0x03));
      putLe(&out, 4, 4);
      out += "SIDX";
    }
  }
  if (spatial_) {
    out.append(char(0x04));
    putLe(&out, 3, 4);
    out += "IDX";
  }
  out.append(char(0x00));
  if (useFooter_) return out + footer_;
  out += QByteArray(8, '\xFF');
  out += index;
  // The footer grows by 12 bytes per record block: three blocks make 8 + 36 + 16 + 4 = 64 bytes.
  putLe(&out, blocks, 8);
  putLe(&out, quint64(records_.size()), 8);
  return out + "YXE2";
}

// The whole file is built in memory before the write; a failed open or a short write gives false.
bool E2Writer::writeFile(const QString& path) const {
  QFile f(path);
  const QByteArray bytes = build();
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
