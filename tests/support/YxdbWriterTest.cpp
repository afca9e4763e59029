// The test writer's output byte for byte: field images, variable values in their three forms,
// record layout, header, metadata and blocks. The reader's tests trust these files, so the writer
// is held to the format here, independently of the reader.
#include <gtest/gtest.h>

#include <liblzf/lzf.h>  // Debian liblzf-dev

#include <cstring>

#include "tests/support/SampleYxdb.h"
#include "tests/support/YxdbWriter.h"

namespace {

// The blanks in the expected images just group the bytes for reading. They are taken out before
// decoding, so "C8 00" and "C800" give the same two bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Encodes a record whose layout has this single field. For a fixed field the result is its image;
// for a variable field it is the 4 slot bytes, the length V and the V data bytes.
QByteArray oneField(const YxdbField& field, const YxdbValue& value) {
  YxdbWriter w;
  w.setFields({field});
  return w.encodeRecord({value});
}

// Copies with memcpy because the offset need not be a multiple of 4, as with the slot at 6 in the
// layout test. The bytes are taken in host order, which equals the file's order on a little-endian
// machine. The caller must leave 4 bytes after the offset.
quint32 word(const QByteArray& b, int at) {
  quint32 w;
  std::memcpy(&w, b.constData() + at, 4);
  return w;
}

struct ImageCase {
  const char* name;
  YxdbField field;
  YxdbValue value;
  const char* image;  // the whole record in hex
};

}  // namespace

// A fixed image is the value bytes, low byte first, then a null flag: Int16 -2 is FE FF and flag
// 00. A missing number has zero value bytes and flag 01. Bool has no flag byte and uses the value
// 2 for missing. Texts shorter than the field are padded with zeros and longer ones are cut, so
// "hello" in a String of 2 gives 68 65.
TEST(YxdbWriter, FixedFieldImages) {
  const ImageCase cases[] = {
      {"bool true", {"f", "Bool"}, YxdbValue::boolean(true), "01"},
      {"bool missing", {"f", "Bool"}, YxdbValue::missing(), "02"},
      {"bool raw byte", {"f", "Bool"}, YxdbValue::integer(0xFF), "FF"},
      {"byte", {"f", "Byte"}, YxdbValue::integer(200), "C8 00"},
      {"byte missing", {"f", "Byte"}, YxdbValue::missing(), "00 01"},
      {"int16", {"f", "Int16"}, YxdbValue::integer(-2), "FE FF 00"},
      {"int32", {"f", "Int32"}, YxdbValue::integer(0x01020304), "04 03 02 01 00"},
      {"int64", {"f", "Int64"}, YxdbValue::integer(4294967294LL), "FE FF FF FF 00 00 00 00 00"},
      {"int64 missing", {"f", "Int64"}, YxdbValue::missing(), "00 00 00 00 00 00 00 00 01"},
      {"float", {"f", "Float"}, YxdbValue::number(1.5), "00 00 C0 3F 00"},
      {"double", {"f", "Double"}, YxdbValue::number(-2.0), "00 00 00 00 00 00 00 C0 00"},
      {"double raw ones", {"f", "Double"}, YxdbValue::bytes(QByteArray(8, '\xFF')), "FFFFFFFFFFFFFFFF 00"},
      {"decimal", {"f", "FixedDecimal", 6}, YxdbValue::text("-12.5"), "2D 31 32 2E 35 00 00"},
      {"decimal fills", {"f", "FixedDecimal", 3}, YxdbValue::text("123"), "31 32 33 00"},
      {"decimal number", {"f", "FixedDecimal", 8, 2}, YxdbValue::number(3.14159), "33 2E 31 34 00 00 00 00 00"},
      {"string utf-8", {"f", "String", 4}, YxdbValue::text(QString::fromUtf8("é")), "C3 A9 00 00 00"},
      {"string fills", {"f", "String", 5}, YxdbValue::text("hello"), "68 65 6C 6C 6F 00"},
      {"string cut", {"f", "String", 2}, YxdbValue::text("hello"), "68 65 00"},
      {"string latin-1", {"f", "String", 2}, YxdbValue::latin1(QString::fromUtf8("é")), "E9 00 00"},
      {"string missing", {"f", "String", 2}, YxdbValue::missing(), "00 00 01"},
      {"wstring", {"f", "WString", 3}, YxdbValue::text(QString::fromUtf8("aé")), "61 00 E9 00 00 00 00"},
      {"date", {"f", "Date"}, YxdbValue::text("2024-02-29"), "32 30 32 34 2D 30 32 2D 32 39 00"},
      {"time", {"f", "Time"}, YxdbValue::text("23:59:58"), "32 33 3A 35 39 3A 35 38 00"},
      {"datetime missing", {"f", "DateTime"}, YxdbValue::missing(), "00000000000000000000000000000000000000 01"},
      {"raw image", {"f", "Int32"}, YxdbValue::rawField(hex("01 02 03 04 07")), "01 02 03 04 07"},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing spaced hex text instead of raw bytes makes a failure print both images in readable
    // form.
    EXPECT_EQ(oneField(c.field, c.value).toHex(' '), hex(c.image).toHex(' '));
  }
}

// A slot keeps a short value in its low bytes and the length in bits 28 and 29: "ab" gives 61 62
// 00 20, the word 0x20006261. For a value elsewhere the slot holds a distance from its own first
// byte, here 8: 4 slot bytes and 4 bytes of V. "abcd" then has the header 4 * 2 + 1 = 9 and V = 5.
TEST(YxdbWriter, VariableValueForms) {
  const ImageCase cases[] = {
      // slot word, then V, then the variable data
      {"empty", {"f", "V_String"}, YxdbValue::text(""), "00000000 00000000"},
      {"missing", {"f", "V_String"}, YxdbValue::missing(), "01000000 00000000"},
      {"short in the slot", {"f", "V_String"}, YxdbValue::text("ab"), "61 62 00 20 00000000"},
      {"three bytes in the slot", {"f", "Blob"}, YxdbValue::bytes(hex("12 AB 80")), "12 AB 80 30 00000000"},
      {"one unit in the slot", {"f", "V_WString"}, YxdbValue::text(QString(QChar(0x4E1C))), "1C 4E 00 20 00000000"},
      {"1-byte header", {"f", "V_String"}, YxdbValue::text("abcd"), "08000000 05000000 09 61626364"},
      {"1-byte header forced", {"f", "V_String"}, YxdbValue::text("abc", YxdbVarForm::Header1),
       "08000000 04000000 07 616263"},
      {"4-byte header forced", {"f", "SpatialObj"}, YxdbValue::bytes(hex("01"), YxdbVarForm::Header4),
       "08000000 05000000 02000000 01"},
      {"empty value elsewhere", {"f", "Blob"}, YxdbValue::bytes(QByteArray(), YxdbVarForm::Header1),
       "08000000 01000000 01"},
      {"wide text elsewhere", {"f", "V_WString"}, YxdbValue::text("ab"), "08000000 05000000 09 61006200"},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(oneField(c.field, c.value).toHex(' '), hex(c.image).toHex(' '));
  }
}

TEST(YxdbWriter, LongValuesTakeTheWordHeader) {
  const QByteArray value(256, 'x');
  const QByteArray record = oneField({"f", "V_String"}, YxdbValue::bytes(value));
  // Stops the test on a wrong size, since the reads below use fixed offsets into the record.
  ASSERT_EQ(record.size(), 4 + 4 + 4 + 256);
  EXPECT_EQ(word(record, 0), 8u);             // header right after V
  EXPECT_EQ(word(record, 4), 260u);           // V
  EXPECT_EQ(word(record, 8), 0x00000200u);    // 256 * 2
  EXPECT_EQ(record.mid(12), value);

  // The length 127 gives 255, which just fills one byte. At 128 the value must move to the 4-byte
  // form, whose word 256 has its lowest bit clear; that bit tells the two header forms apart.
  const QByteArray at127 = oneField({"f", "V_String"}, YxdbValue::bytes(QByteArray(127, 'y')));
  EXPECT_EQ(quint8(at127[8]), 127 * 2 + 1);   // the largest 1-byte header
  const QByteArray at128 = oneField({"f", "V_String"}, YxdbValue::bytes(QByteArray(128, 'y')));
  EXPECT_EQ(word(at128, 8), 256u);
}

// Each slot points at its own value, counted from the slot's first byte, across fixed fields.
TEST(YxdbWriter, RecordLayoutAndSlotOffsets) {
  YxdbWriter w;
  w.setFields({{"b", "Bool"}, {"i", "Int32"}, {"v", "V_String"}, {"d", "Double"}, {"w", "V_WString"}});
  // The fields start at 0, 1, 6, 10 and 19, and the fixed part is 23 bytes wide. The offsets 6 and
  // 19 used below are the two variable slots.
  EXPECT_EQ(w.fixedSize(), 1 + 5 + 4 + 9 + 4);
  EXPECT_TRUE(w.hasVarData());
  const QByteArray r = w.encodeRecord({YxdbValue::boolean(false), YxdbValue::integer(7),
                                       YxdbValue::text("hello"), YxdbValue::number(1),
                                       YxdbValue::text("world")});
  const int fixed = w.fixedSize();
  // V counts the headers as well as the values: 1 + 5 for "hello", and 1 + 10 for "world" as
  // UTF-16.
  ASSERT_EQ(word(r, fixed), quint32(1 + 5 + 1 + 10));
  // The slot at 6 holds 21, which leads to byte 27, right after the 23 fixed bytes and V.
  const int v = 6 + int(word(r, 6));
  EXPECT_EQ(v, fixed + 4);
  EXPECT_EQ(quint8(r[v]), 5 * 2 + 1);
  EXPECT_EQ(r.mid(v + 1, 5), QByteArray("hello"));
  // The first value ends at byte 33, so the slot at 19 must hold 14. A distance counted from the
  // record's start or from V would miss the header here.
  const int wv = 19 + int(word(r, 19));
  EXPECT_EQ(quint8(r[wv]), 10 * 2 + 1);
  EXPECT_EQ(r.mid(wv + 1, 10), QByteArray("w\0o\0r\0l\0d\0", 10));
  EXPECT_EQ(r.size(), fixed + 4 + 17);

  // WString sizes count code units, so 50 units take 100 bytes and a flag. With no variable field
  // there is no V either, and a record without values is exactly the 172 fixed bytes.
  YxdbWriter fixedOnly;
  fixedOnly.setFields({{"s", "String", 50}, {"w", "WString", 50}, {"t", "DateTime"}});
  EXPECT_EQ(fixedOnly.fixedSize(), 51 + 101 + 20);
  EXPECT_FALSE(fixedOnly.hasVarData());
  EXPECT_EQ(fixedOnly.encodeRecord({}).size(), 172);
}

TEST(YxdbWriter, HeaderAndMetadata) {
  YxdbWriter w;
  w.setFields({{"a&b", "String", 3}, {"n", "FixedDecimal", 10, 2}});
  w.addRecord({YxdbValue::text("x"), YxdbValue::text("1.5")});
  w.addRecord({YxdbValue::missing(), YxdbValue::missing()});
  const QString xml = w.metadataXml();
  EXPECT_EQ(xml, QString("<RecordInfo>\n\t<Field name=\"a&amp;b\" size=\"3\" type=\"String\"/>\n"
                         "\t<Field name=\"n\" size=\"10\" scale=\"2\" type=\"FixedDecimal\"/>\n"
                         "</RecordInfo>\n"));
  const QByteArray file = w.build();
  qint32 units;
  qint64 count;
  quint32 flag;
  // The header keeps the metadata length at byte 80 (32 bits), the record count at 104 (64 bits)
  // and the compression flag at 112.
  std::memcpy(&units, file.constData() + 80, 4);
  std::memcpy(&count, file.constData() + 104, 8);
  std::memcpy(&flag, file.constData() + 112, 4);
  EXPECT_EQ(units, xml.size() + 1);  // the zero code unit is counted
  EXPECT_EQ(count, 2);
  EXPECT_EQ(flag, 1u);
  const QByteArray meta = file.mid(512, 2 * units);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(meta.constData()), units - 1), xml);
  EXPECT_EQ(meta.right(2), QByteArray(2, '\0'));

  w.setMetadataRoot(YxdbWriter::MetadataRoot::MetaInfo);
  EXPECT_TRUE(w.metadataXml().startsWith("<MetaInfo connection=\"Output\">\n<RecordInfo>\n"));
  EXPECT_TRUE(w.metadataXml().endsWith("</RecordInfo>\n</MetaInfo>\n"));
  w.setMetadataXml("<broken");
  w.setRecordCountOverride(-5);
  w.setMetadataLengthOverride(-1);
  w.setCompressed(false);
  const QByteArray lying = w.headerBytes();
  std::memcpy(&units, lying.constData() + 80, 4);
  std::memcpy(&count, lying.constData() + 104, 8);
  std::memcpy(&flag, lying.constData() + 112, 4);
  EXPECT_EQ(units, -1);
  EXPECT_EQ(count, -5);
  EXPECT_EQ(flag, 0u);
  // Seven code units and the zero unit make 16 bytes. The length is passed explicitly because the
  // literal contains zero bytes. The false length in the header leaves the metadata bytes
  // themselves as they are.
  EXPECT_EQ(w.metadataBytes(), QByteArray("<\0b\0r\0o\0k\0e\0n\0\0\0", 16));
}

// The blocks of every kind put back together give the record data, cut at the block size.
TEST(YxdbWriter, BlocksCarryTheRecordData) {
  YxdbWriter w = sampleAllTypes(60);
  // Taken once as the reference for every setting, since the options changed in the loop affect
  // how the stream is cut and packed, not the records or the metadata.
  const QByteArray data = w.recordData();
  const QByteArray metadata = w.metadataBytes();
  struct Setting {
    bool compressed;
    YxdbWriter::StoredBlocks stored;
    int blockSize;
  } settings[] = {{true, YxdbWriter::StoredBlocks::None, 100},
                  {true, YxdbWriter::StoredBlocks::Alternate, 333},
                  {true, YxdbWriter::StoredBlocks::All, 4096},
                  {false, YxdbWriter::StoredBlocks::None, 1000},
                  {true, YxdbWriter::StoredBlocks::None, 262144}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.blockSize);
    w.setCompressed(s.compressed);
    w.setStoredBlocks(s.stored);
    w.setBlockSize(s.blockSize);
    w.setTrailingBytes("TRAIL");
    const QByteArray file = w.build();
    ASSERT_EQ(file.mid(512, metadata.size()), metadata);
    QByteArray joined;
    int pos = 512 + metadata.size();
    int index = 0;
    int storedCount = 0;
    // The 5 trailing bytes are left out of the walk; otherwise "TRAI" would be read as a block
    // length.
    while (pos + 4 <= file.size() - 5) {
      const quint32 len = word(file, pos);
      pos += 4;
      // In an uncompressed file the whole word is the length. In a compressed one bit 31 marks a
      // stored block and must be masked off before the length is used.
      const bool stored = !s.compressed || (len & 0x80000000u);
      const int n = int(s.compressed ? len & 0x7FFFFFFFu : len);
      ASSERT_LE(pos + n, file.size());
      QByteArray block = file.mid(pos, n);
      if (!stored) {
        // The output buffer is just one block long. lzf_decompress returns 0 when the data does
        // not fit, so a block cut too large fails here as well as a damaged one.
        QByteArray out(s.blockSize, '\0');
        const unsigned m = lzf_decompress(block.constData(), unsigned(n), out.data(), unsigned(out.size()));
        ASSERT_GT(m, 0u);
        block = out.left(int(m));
      } else if (s.compressed) {
        ++storedCount;
      }
      // A block followed by another one must be full; the last may be shorter.
      if (pos + n < file.size() - 5) {
        EXPECT_EQ(block.size(), s.blockSize) << index;
      }
      joined += block;
      pos += n;
      ++index;
    }
    EXPECT_EQ(file.right(5), QByteArray("TRAIL"));
    EXPECT_EQ(joined, data);
    // The index is now the number of blocks. With alternating storage the division rounds down, so
    // five blocks must include two stored ones.
    const int expectedStored = s.stored == YxdbWriter::StoredBlocks::All         ? index
                               : s.stored == YxdbWriter::StoredBlocks::Alternate ? index / 2
                                                                                 : 0;
    EXPECT_EQ(storedCount, expectedStored);
  }
}
