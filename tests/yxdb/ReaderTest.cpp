// The .yxdb reader end to end, driven as the host drives it: header and metadata, the block stream
// across stored and LZF blocks, the schema, the record loop, and every way a damaged file ends the
// run. Files are assembled byte by byte here, so that each fault sits exactly where a case wants it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <cstring>
#include <liblzf/lzf.h>

#include "host/HostUtil.h"
#include "tests/support/YxdbWriter.h"
#include "yxdb/BlockStream.h"
#include "tests/yxdb/ReaderRun.h"

namespace {

// ---- File assembly ------------------------------------------------------------------------

void putLe(QByteArray* to, int at, quint64 value, int bytes) {
  // Bytes beyond the eighth are zero.
  for (int i = 0; i < bytes; ++i) (*to)[at + i] = char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

QByteArray le(quint64 value, int bytes) {
  QByteArray b(bytes, 0);
  putLe(&b, 0, value, bytes);
  return b;
}

QByteArray utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The metadata of these fields: pairs of name and type, with an optional size after a colon
// ("Name", "String:12").
QString recordInfo(std::initializer_list<std::pair<const char*, const char*>> fields) {
  QString xml = "<RecordInfo>";
  for (const auto& f : fields) {
    QString type = f.second;
    QString size;
    int colon = type.indexOf(':');
    if (colon >= 0) {
      size = QString(" size=\"%1\"").arg(type.mid(colon + 1));
      type = type.left(colon);
    }
    xml += QString("<Field name=\"%1\" type=\"%2\"%3/>").arg(f.first, type, size);
  }
  return xml + "</RecordInfo>";
}

enum class BlockKind { Stored, Lzf };

QByteArray lzfCompress(const QByteArray& data) {
  QByteArray out(data.size() + data.size() / 16 + 64, 0);
  unsigned n = lzf_compress(data.constData(), data.size(), out.data(), out.size());
  EXPECT_GT(n, 0u) << "liblzf could not compress " << data.size() << " bytes";
  out.resize(int(n));
  return out;
}

// One block of the stream: its length word and payload. In an uncompressed file every block is
// stored and its word is the whole length.
QByteArray block(bool compressedFile, BlockKind kind, const QByteArray& data) {
  if (!compressedFile) return le(quint32(data.size()), 4) + data;
  if (kind == BlockKind::Stored) return le(quint32(data.size()) | 0x80000000u, 4) + data;
  QByteArray payload = lzfCompress(data);
  return le(quint32(payload.size()), 4) + payload;
}

// The layout of a block stream, to predict where a cut file fails.
struct StreamBlock {
  int wordAt;       // file offset of the length word
  int payloadEnd;   // file offset one past the payload
  int dataEnd;      // record data produced by this block and all before it
  BlockKind kind;
};

struct YxdbImage {
  QByteArray bytes;
  int streamStart = 0;
  std::vector<StreamBlock> blocks;
};

// Cuts data into blocks of blockSize bytes whose kinds follow the pattern in turn.
YxdbImage yxdbImage(const QString& xml, qint64 recordCount, bool compressedFile, const QByteArray& data,
                    int blockSize, std::vector<BlockKind> pattern = {BlockKind::Lzf}) {
  YxdbImage image;
  QByteArray header(512, 0);
  putLe(&header, 80, quint32(xml.size()), 4);
  putLe(&header, 104, quint64(recordCount), 8);
  putLe(&header, 112, compressedFile ? 1 : 0, 4);
  image.bytes = header + utf16(xml);
  image.streamStart = image.bytes.size();
  int produced = 0;
  for (int at = 0, i = 0; at < data.size(); at += blockSize, ++i) {
    const QByteArray part = data.mid(at, blockSize);
    const BlockKind kind = compressedFile ? pattern[i % pattern.size()] : BlockKind::Stored;
    StreamBlock b{image.bytes.size(), 0, 0, kind};
    image.bytes += block(compressedFile, kind, part);
    produced += part.size();
    b.payloadEnd = image.bytes.size();
    b.dataEnd = produced;
    image.blocks.push_back(b);
  }
  return image;
}

QByteArray yxdbFile(const QString& xml, qint64 recordCount, bool compressedFile, const QByteArray& stream) {
  QByteArray header(512, 0);
  putLe(&header, 80, quint32(xml.size()), 4);
  putLe(&header, 104, quint64(recordCount), 8);
  putLe(&header, 112, compressedFile ? 1 : 0, 4);
  return header + utf16(xml) + stream;
}

// ---- Field images ----------------------------------------------------------------------------

QByteArray int32Field(qint32 v) { return le(quint32(v), 4) + QByteArray(1, 0); }

// A record of the fields Int32 and V_String: the text lies in the variable part behind a header
// of one byte (up to 127 bytes) or four, or in the slot itself when it has 1 to 3 bytes.
QByteArray idTextRecord(qint32 id, const QByteArray& text) {
  QByteArray fixed = int32Field(id);
  QByteArray variable;
  if (text.isEmpty()) {
    fixed += le(0, 4);
  } else if (text.size() <= 3) {
    QByteArray slot = text + QByteArray(4 - text.size(), 0);
    slot[3] = char(slot[3] | (text.size() << 4));
    fixed += slot;
  } else {
    // The header lies at the start of the variable part: 4 bytes behind the slot's end.
    fixed += le(4 + 4, 4);
    variable = text.size() <= 127 ? QByteArray(1, char((text.size() << 1) | 1))
                                  : le(quint32(text.size()) << 1, 4);
    variable += text;
  }
  return fixed + le(quint32(variable.size()), 4) + variable;
}

const QString idTextSchema = recordInfo({{"Id", "Int32"}, {"Text", "V_String:1000"}});

// Records 0..n-1: ids from 1000 on, texts of varying length (some in the slot, some of 200+ bytes).
QByteArray idTextRecords(int n, std::vector<int>* ends = nullptr) {
  QByteArray data;
  for (int r = 0; r < n; ++r) {
    QByteArray text;
    const int length = (r * 37) % 11 == 0 ? 300 + r : (r * 7) % 23;
    for (int i = 0; i < length; ++i) text += char('a' + (r + i) % 26);
    data += idTextRecord(1000 + r, text);
    if (ends) ends->push_back(data.size());
  }
  return data;
}

// ---- Running ---------------------------------------------------------------------------------

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString write(const QByteArray& bytes, const QString& name = "test.yxdb") {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }

  ReaderOutput run(const QByteArray& bytes, const QString& attributes = QString()) {
    return readFile(write(bytes), attributes);
  }

  // The message with %1 the expanded name of the test file.
  QString named(const char* format, const QString& name = "test.yxdb") {
    return QString::fromLatin1(format).arg(expandFile(dir.filePath(name)));
  }

  QTemporaryDir dir;
};

void expectFailure(const ReaderOutput& out, const QString& message, size_t rows) {
  EXPECT_TRUE(out.report.failed);
  EXPECT_EQ(out.log, QStringList{message});
  EXPECT_EQ(out.rows.size(), rows);
}

void expectSuccess(const ReaderOutput& out, size_t rows) {
  EXPECT_FALSE(out.report.failed);
  EXPECT_TRUE(out.log.isEmpty()) << out.log.join("\n").toStdString();
  EXPECT_EQ(out.rows.size(), rows);
  EXPECT_EQ(out.report.calls, qint64(rows) + 1);
}

// The rows of idTextRecords, as the reader must give them.
std::vector<std::vector<ReadCell>> idTextRows(int n) {
  std::vector<std::vector<ReadCell>> rows;
  for (int r = 0; r < n; ++r) {
    const int length = (r * 37) % 11 == 0 ? 300 + r : (r * 7) % 23;
    QString text;
    for (int i = 0; i < length; ++i) text += QChar('a' + (r + i) % 26);
    rows.push_back({numberValue(1000 + r), length ? textValue(text) : textValue(QString())});
  }
  return rows;
}

// The block stream read by the record loop's thread, and by a thread of its own ahead of the
// loop: the rows and messages must be the same.
const char* const blockModes[] = {"", "readAhead='1'"};

// ---- Messages --------------------------------------------------------------------------------

TEST_F(ReaderTest, EmptyFileNameAndMissingFile) {
  ReaderOutput empty = readFile(QString());
  expectFailure(empty, "No YXDB File to read?", 0);
  EXPECT_EQ(empty.report.calls, 1);

  const QString missing = dir.filePath("absent.yxdb");
  ReaderOutput absent = readFile(missing);
  expectFailure(absent, QString("Could not open file '%1'").arg(expandFile(missing)), 0);

  // A directory cannot be read as a file either.
  ReaderOutput directory = readFile(dir.path());
  expectFailure(directory, QString("Could not open file '%1'").arg(expandFile(dir.path())), 0);
}

const char e2Message[] = "File '%1' is in a version of the e2 .yxdb layout that this reader does not read";

TEST_F(ReaderTest, HeaderAndMetadataMessages) {
  const QByteArray valid = yxdbFile(idTextSchema, 1, true, block(true, BlockKind::Lzf, idTextRecords(1)));
  auto withLength = [&](qint32 length) {
    QByteArray b = valid;
    putLe(&b, 80, quint32(length), 4);
    return b;
  };
  const QByteArray e2Title = "Alteryx e2 Database file";
  auto titled = [&](const QByteArray& title) { return title + valid.mid(title.size()); };
  const int metadataUnits = idTextSchema.size();
  const int fileSize = valid.size();

  struct Case {
    const char* what;
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {"empty file", QByteArray(), "Cannot read header of file '%1'"},
      {"511 bytes", valid.left(511), "Cannot read header of file '%1'"},
      {"header only", valid.left(512), "Cannot read metadata of file '%1'"},
      {"metadata cut", valid.left(512 + metadataUnits * 2 - 1), "Cannot read metadata of file '%1'"},
      {"L past the end", withLength((fileSize - 512) / 2 + 1), "Cannot read metadata of file '%1'"},
      {"L of 2^30", withLength(1 << 30), "Cannot read metadata of file '%1'"},
      {"L of 2^31-1", withLength(0x7FFFFFFF), "Cannot read metadata of file '%1'"},
      {"L negative", withLength(-1), "Cannot read metadata of file '%1'"},
      {"L most negative", withLength(INT32_MIN), "Cannot read metadata of file '%1'"},
      {"L zero: empty text", withLength(0), "Could not parse metaInfos of file '%1'"},
      // A version of the e2 layout other than the one read is named as soon as its words are there.
      {"e2 title, then a whole header", titled(e2Title), e2Message},
      {"e2 title alone", e2Title, "Cannot read header of file '%1'"},
      {"e2 title, then a zero length", titled(e2Title + QByteArray(60, 0)), e2Message},
      {"e2 title cut short", e2Title.left(23), "Cannot read header of file '%1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure(run(c.bytes), named(c.message), 0);
  }
}

TEST_F(ReaderTest, TheTitleOfAClassicFileIsNotRead) {
  const QByteArray valid = yxdbFile(idTextSchema, 3, true, block(true, BlockKind::Lzf, idTextRecords(3)));
  for (const QByteArray& title : {QByteArray("Alteryx Database File"), QByteArray("Alteryx e2 Database fil"),
                                  QByteArray("alteryx e2 database file"), QByteArray(24, '\xFF')}) {
    SCOPED_TRACE(title.toStdString());
    ReaderOutput out = run(title + valid.mid(title.size()));
    expectSuccess(out, 3);
    EXPECT_EQ(out.rows, idTextRows(3));
  }
}

TEST_F(ReaderTest, SchemaMessages) {
  struct Case {
    const char* what;
    QString xml;
    QString message;
  } cases[] = {
      {"not XML", "<RecordInfo><Field", "Could not parse metaInfos of file '%1'"},
      {"no RecordInfo", "<MetaInfo><Other/></MetaInfo>", "Could not parse metaInfos of file '%1'"},
      {"RecordInfo too deep", "<A><B><RecordInfo><Field name='x' type='Int32'/></RecordInfo></B></A>",
       "Could not parse metaInfos of file '%1'"},
      {"RecordInfo in other case", "<recordinfo><Field name='x' type='Int32'/></recordinfo>",
       "Could not parse metaInfos of file '%1'"},
      {"size 12a", recordInfo({{"a", "Int32"}, {"bad", "String:12a"}}),
       "Could not read size for column 'bad'"},
      {"size 12a on a kind without size", recordInfo({{"n", "Int32:12a"}}),
       "Could not read size for column 'n'"},
      {"String without size", recordInfo({{"s", "String"}}), "Could not read size for column 's'"},
      {"String with empty size", "<RecordInfo><Field name='s' type='String' size=''/></RecordInfo>",
       "Could not read size for column 's'"},
      {"FixedDecimal without size", recordInfo({{"d", "FixedDecimal"}}),
       "Could not read size for column 'd'"},
      {"WString without size", recordInfo({{"w", "WString"}}), "Could not read size for column 'w'"},
      {"negative size", recordInfo({{"s", "String:-1"}}), "Could not read size for column 's'"},
      {"size beyond int", recordInfo({{"s", "String:2147483648"}}),
       "Could not read size for column 's'"},
      {"WString whose width overflows", recordInfo({{"w", "WString:1073741824"}}),
       "Could not read size for column 'w'"},
      {"String beyond a text cell", recordInfo({{"s", "String:268435455"}}),
       "Could not read size for column 's'"},
      {"WString beyond a text cell", recordInfo({{"w", "WString:268435455"}}),
       "Could not read size for column 'w'"},
      {"sum of widths overflows",
       recordInfo({{"a", "FixedDecimal:1500000000"}, {"b", "FixedDecimal:1500000000"}}),
       "Could not read size for column 'b'"},
      {"unrecognized type", recordInfo({{"a", "Int32"}, {"q", "Qux"}}),
       "Unrecognized type 'Qux'for column 'q'"},
      {"empty type", recordInfo({{"e", ""}}), "Unrecognized type ''for column 'e'"},
      {"no type", "<RecordInfo><Field name='e'/></RecordInfo>", "Unrecognized type ''for column 'e'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record count is 0: the schema is built all the same.
    const QString message = c.message.contains("%1") ? named(c.message.toLatin1().constData()) : c.message;
    expectFailure(run(yxdbFile(c.xml, 0, true, QByteArray())), message, 0);
    expectFailure(run(yxdbFile(c.xml, 5, true, QByteArray())), message, 0);
  }
}

TEST_F(ReaderTest, BlockMessages) {
  const QByteArray records = idTextRecords(3);
  const QByteArray lzfBlock = block(true, BlockKind::Lzf, records);
  const QByteArray storedBlock = block(true, BlockKind::Stored, records);
  const QByteArray plainBlock = block(false, BlockKind::Stored, records);
  const QByteArray corrupt = le(3, 4) + QByteArray("\x20\x00\x00", 3);  // a reference before the start

  struct Case {
    const char* what;
    bool compressed;
    QByteArray stream;
    const char* message;
  } cases[] = {
      {"no block", true, QByteArray(), "File '%1' is truncated(1)"},
      {"length word cut", true, lzfBlock.left(3), "File '%1' is truncated(1)"},
      {"stored block cut", true, storedBlock.left(storedBlock.size() - 1), "File '%1' is truncated(2)"},
      {"LZF block cut", true, lzfBlock.left(lzfBlock.size() - 1), "File '%1' is truncated(3)"},
      {"uncompressed block cut", false, plainBlock.left(plainBlock.size() - 1), "File '%1' is truncated(4)"},
      {"uncompressed: no block", false, QByteArray(), "File '%1' is truncated(1)"},
      {"huge LZF word", true, le(0x7FFFFFFF, 4) + lzfBlock, "File '%1' is truncated(3)"},
      {"huge stored word", true, le(0xFFFFFFFF, 4) + lzfBlock, "File '%1' is truncated(2)"},
      {"huge uncompressed word", false, le(0xFFFFFFFF, 4) + plainBlock, "File '%1' is truncated(4)"},
      {"corrupt LZF", true, corrupt, ".yxdb Error (error in compressed stream)"},
      {"LZF ending inside an item", true, le(2, 4) + QByteArray("\x05\x61", 2),
       ".yxdb Error (error in compressed stream)"},
      {"zero-length LZF block", true, le(0, 4) + lzfBlock, ".yxdb Error (error in compressed stream)"},
  };
  for (const Case& c : cases) {
    for (const char* mode : blockModes) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      std::unique_ptr<ReadAlteryx> action =
          makeReader(write(yxdbFile(idTextSchema, 3, c.compressed, c.stream)), mode);
      ReaderOutput out;
      KeepingSink sink(&out);
      LogCapture capture;
      out.report = runAction(action.get(), &sink);
      out.log = capture.lines();
      const QString message = QString(c.message).contains("%1") ? named(c.message) : QString(c.message);
      expectFailure(out, message, 0);
      // No buffer grows for a length word that the file cannot hold.
      EXPECT_EQ(action->dataCapacity, 327680);
      EXPECT_EQ(action->compCapacity, 262144);
    }
  }
}

TEST_F(ReaderTest, StoredBlocksOfACompressedFileAndBit31OfAnUncompressedOne) {
  // In a compressed file bit 31 marks a stored block; in an uncompressed one the word is whole,
  // so a word with bit 31 set is a block of over 2 GiB, which this file does not hold.
  const QByteArray records = idTextRecords(4);
  const QByteArray stored = le(quint32(records.size()) | 0x80000000u, 4) + records;
  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    ReaderOutput compressed = run(yxdbFile(idTextSchema, 4, true, stored), mode);
    expectSuccess(compressed, 4);
    EXPECT_EQ(compressed.rows, idTextRows(4));
    expectFailure(run(yxdbFile(idTextSchema, 4, false, stored), mode), named("File '%1' is truncated(4)"), 0);
  }
}

TEST_F(ReaderTest, RecordCountAndVariableLengthMessages) {
  const QByteArray records = idTextRecords(2);
  // A V of -5 in the third record, a V that cannot be held in the fourth.
  auto withV = [&](quint32 v) {
    QByteArray bad = int32Field(7) + le(0, 4) + le(v, 4) + QByteArray(8, 'x');
    return block(true, BlockKind::Lzf, records + bad);
  };
  struct Case {
    const char* what;
    qint64 count;
    QByteArray stream;
    QString message;
    size_t rows;
  } cases[] = {
      {"negative record count", -1, block(true, BlockKind::Lzf, records),
       named("Error: invalid record count (-1) in file '%1'"), 0},
      {"most negative record count", INT64_MIN, block(true, BlockKind::Lzf, records),
       QString("Error: invalid record count (%1) in file '%2'")
           .arg(INT64_MIN)
           .arg(expandFile(dir.filePath("test.yxdb"))),
       0},
      {"negative V", 4, withV(quint32(-5)), "Error: invalid variable-length data size (-5) at line 2", 2},
      {"most negative V", 4, withV(0x80000000u),
       "Error: invalid variable-length data size (-2147483648) at line 2", 2},
      // 9 + 4 + V bytes pass what a buffer can hold.
      {"V beyond a buffer", 4, withV(0x7FFFFFF3u),
       "Error: invalid variable-length data size (2147483635) at line 2", 2},
  };
  for (const Case& c : cases) {
    for (const char* mode : blockModes) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      ReaderOutput out = run(yxdbFile(idTextSchema, c.count, true, c.stream), mode);
      expectFailure(out, c.message, c.rows);
      for (size_t r = 0; r < out.rows.size(); ++r) EXPECT_EQ(out.rows[r], idTextRows(2)[r]);
    }
  }
}

TEST_F(ReaderTest, VBeyondTheFileEndsAsATruncatedFile) {
  // A V that fits a buffer but not the rest of the file: the blocks run out.
  const QByteArray bad = int32Field(7) + le(0, 4) + le(1000000, 4) + QByteArray(8, 'x');
  for (const char* mode : blockModes) {
    ReaderOutput out = run(yxdbFile(idTextSchema, 3, true, block(true, BlockKind::Lzf, idTextRecords(2) + bad)), mode);
    expectFailure(out, named("File '%1' is truncated(1)"), 2);
  }
}

// ---- The cut sweep ---------------------------------------------------------------------------

TEST_F(ReaderTest, EveryCutOfACompressedFileEndsWithItsMessageAfterTheCompleteRecords) {
  const int n = 40;
  std::vector<int> recordEnds;
  const QByteArray data = idTextRecords(n, &recordEnds);
  YxdbImage image = yxdbImage(idTextSchema, n, true, data, 97,
                              {BlockKind::Lzf, BlockKind::Stored, BlockKind::Lzf});
  ASSERT_GT(image.blocks.size(), 20u);
  // Bytes after the last record are never read.
  const QByteArray trailing(12, '\x55');
  const QByteArray full = image.bytes + trailing;
  const auto rows = idTextRows(n);
  const int metadataEnd = 512 + idTextSchema.size() * 2;

  const QString path = write(QByteArray(), "cut.yxdb");
  for (int cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(full.left(cut));
    file.close();

    // What the cut leaves: complete blocks give their data; the first incomplete one fails.
    QString message;
    int available = 0;
    if (cut < 512) {
      message = named("Cannot read header of file '%1'", "cut.yxdb");
    } else if (cut < metadataEnd) {
      message = named("Cannot read metadata of file '%1'", "cut.yxdb");
    } else {
      message = named("File '%1' is truncated(1)", "cut.yxdb");
      for (const StreamBlock& b : image.blocks) {
        if (cut >= b.payloadEnd) {
          available = b.dataEnd;
          continue;
        }
        if (cut >= b.wordAt + 4)
          message = named(b.kind == BlockKind::Lzf ? "File '%1' is truncated(3)" : "File '%1' is truncated(2)",
                          "cut.yxdb");
        break;
      }
    }
    size_t complete = 0;
    while (complete < recordEnds.size() && recordEnds[complete] <= available) ++complete;

    for (const char* mode : blockModes) {
      SCOPED_TRACE(mode);
      ReaderOutput out = readFile(path, mode);
      if (complete == size_t(n)) {
        expectSuccess(out, n);
      } else {
        expectFailure(out, message, complete);
      }
      for (size_t r = 0; r < out.rows.size(); ++r) ASSERT_EQ(out.rows[r], rows[r]) << "row " << r;
    }
  }
}

// ---- Blocks of any size and kind -------------------------------------------------------------

TEST_F(ReaderTest, SameRowsWhateverTheBlocks) {
  const int n = 300;
  const QByteArray data = idTextRecords(n);
  const auto rows = idTextRows(n);
  struct Case {
    const char* what;
    bool compressed;
    int blockSize;
    std::vector<BlockKind> pattern;
  } cases[] = {
      {"one LZF block of 256 KiB", true, 262144, {BlockKind::Lzf}},
      {"LZF blocks of 100 bytes", true, 100, {BlockKind::Lzf}},
      {"stored blocks of 100 bytes", true, 100, {BlockKind::Stored}},
      {"stored and LZF alternating", true, 100, {BlockKind::Stored, BlockKind::Lzf}},
      {"blocks of 7 bytes: records over three or more", true, 7, {BlockKind::Lzf, BlockKind::Stored}},
      {"blocks of 1 byte", true, 1, {BlockKind::Stored, BlockKind::Lzf, BlockKind::Lzf}},
      {"uncompressed, 100 bytes", false, 100, {}},
      {"uncompressed, one block", false, 262144, {}},
  };
  for (const Case& c : cases) {
    for (const char* mode : blockModes) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      ReaderOutput out = run(yxdbImage(idTextSchema, n, c.compressed, data, c.blockSize, c.pattern).bytes, mode);
      expectSuccess(out, n);
      EXPECT_EQ(out.rows, rows);
    }
  }
}

TEST_F(ReaderTest, EmptyStoredBlocksAndBlocksAfterTheLastRecord) {
  const QByteArray data = idTextRecords(5);
  const QByteArray stream = block(true, BlockKind::Stored, QByteArray()) +
                            block(true, BlockKind::Lzf, data.left(50)) +
                            block(true, BlockKind::Stored, QByteArray()) +
                            block(true, BlockKind::Stored, data.mid(50)) +
                            // Never read: a corrupt block after the last record.
                            le(3, 4) + QByteArray("\x20\x00\x00", 3);
  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    ReaderOutput out = run(yxdbFile(idTextSchema, 5, true, stream), mode);
    expectSuccess(out, 5);
    EXPECT_EQ(out.rows, idTextRows(5));
  }
}

TEST_F(ReaderTest, LzfBlockLargerThanTheFreeSpaceAndRecordsLargerThanTheBuffers) {
  // Block 1 decompresses to 1 MB, far beyond the free space of the data buffer: it is
  // decompressed again into a buffer grown by steps. Record 3 is 700 KB, over two such blocks.
  QByteArray big(1 << 20, 0);
  for (int i = 0; i < big.size(); ++i) big[i] = char('A' + (i / 1000) % 26);
  QByteArray huge(700000, 0);
  for (int i = 0; i < huge.size(); ++i) huge[i] = char('a' + (i % 26));

  QByteArray data = idTextRecord(1, "x") + idTextRecord(2, big) + idTextRecord(3, "yz") + idTextRecord(4, huge) +
                    idTextRecord(5, "end!");
  std::vector<std::vector<ReadCell>> rows = {
      {numberValue(1), textValue("x")},
      {numberValue(2), textValue(QString::fromLatin1(big))},
      {numberValue(3), textValue("yz")},
      {numberValue(4), textValue(QString::fromLatin1(huge))},
      {numberValue(5), textValue("end!")},
  };
  const int firstEnd = idTextRecord(1, "x").size();
  // One LZF block holding record 1 and the big one; then LZF blocks of 400000 bytes.
  QByteArray stream = block(true, BlockKind::Lzf, data.left(firstEnd + idTextRecord(2, big).size()));
  for (int at = firstEnd + idTextRecord(2, big).size(); at < data.size(); at += 400000)
    stream += block(true, BlockKind::Lzf, data.mid(at, 400000));

  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    std::unique_ptr<ReadAlteryx> action = makeReader(write(yxdbFile(idTextSchema, 5, true, stream)), mode);
    ReaderOutput out;
    KeepingSink sink(&out);
    out.report = runAction(action.get(), &sink);
    EXPECT_FALSE(out.report.failed);
    EXPECT_EQ(out.rows, rows);
    // Read ahead, the buffer at the end is the last block's.
    if (!*mode) {
      EXPECT_GT(action->dataCapacity, 1 << 20);
    }

    // The same rows from small blocks and from one uncompressed block.
    EXPECT_EQ(run(yxdbImage(idTextSchema, 5, true, data, 100, {BlockKind::Lzf, BlockKind::Stored}).bytes, mode).rows,
              rows);
    EXPECT_EQ(run(yxdbImage(idTextSchema, 5, false, data, data.size()).bytes, mode).rows, rows);
  }
}

// A block of 1 MB that decompresses to 87 MB: five literal bytes (an Int32 field of value 1 and
// its null flag), then 330,000 back references of 264 bytes at distance 2. The buffer grows by
// at least doubling for each new try, so the block is decompressed some ten times, not 330.
QByteArray longReferenceBlock(int references) {
  QByteArray payload("\x04\x01\x00\x00\x00\x00", 6);
  for (int i = 0; i < references; ++i) payload += QByteArray("\xE0\xFF\x01", 3);
  return le(quint32(payload.size()), 4) + payload;
}

TEST_F(ReaderTest, LzfBlockOfFarLargerOutputGrowsTheBufferGeometrically) {
  const QString schema = recordInfo({{"Id", "Int32"}});
  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    std::unique_ptr<ReadAlteryx> action = makeReader(write(yxdbFile(schema, 1, true, longReferenceBlock(330000))), mode);
    ReaderOutput out;
    KeepingSink sink(&out);
    out.report = runAction(action.get(), &sink);
    EXPECT_FALSE(out.report.failed);
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0][0], numberValue(1));
    const int64_t output = 5 + int64_t(330000) * 264;
    EXPECT_GE(action->dataCapacity, output);
    EXPECT_LE(action->dataCapacity, 2 * output);
  }
}

// The capacities tried for one block: each at least double the last, so that the tries together
// cost a small multiple of the output; within what the block can produce and an int can hold.
TEST(LzfBufferGrowth, CapacitiesOfTheTriesForOneBlock) {
  struct Case {
    int64_t held, output, payload;
  } cases[] = {
      {0, 87120005, 990006},      // the long references above
      {100, 400000, 5000},        // just beyond the first buffer
      {300000, 262145, 7000},
      {5, 1500000000, 20000000},  // near the int limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    int64_t capacity = initialDataCapacity;
    int64_t tried = capacity - c.held;
    int tries = 1;
    while (capacity - c.held < c.output) {
      const int64_t next = nextLzfCapacity(c.held, capacity, c.payload);
      ASSERT_GT(next, capacity);
      EXPECT_TRUE(next >= 2 * capacity || next == c.held + 88 * c.payload || next == INT_MAX) << next;
      EXPECT_GE(next - c.held, bufferGrowthStep);
      EXPECT_LE(next, c.held + 88 * c.payload);
      capacity = next;
      tried += capacity - c.held;
      ++tries;
    }
    EXPECT_LE(tried, 4 * c.output + 2 * initialDataCapacity);
    EXPECT_LE(tries, 14);
  }
  // No growth beyond what the block can give, nor beyond an int.
  EXPECT_EQ(nextLzfCapacity(0, initialDataCapacity, 1000), -1);
  EXPECT_EQ(nextLzfCapacity(0, 1500000000, 30000000), INT_MAX);
  EXPECT_EQ(nextLzfCapacity(0, INT_MAX, 30000000), -1);
}

// An LZF payload larger than the compressed-block buffer replaces that buffer.
TEST_F(ReaderTest, LzfPayloadLargerThanItsBuffer) {
  QByteArray text(900000, 0);
  quint32 seed = 12345;
  for (int i = 0; i < text.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    text[i] = char('a' + ((seed >> 16) & 3));  // compresses, but not below 262144 bytes
  }
  const QByteArray data = idTextRecord(7, text);
  const QByteArray stream = block(true, BlockKind::Lzf, data);
  ASSERT_GT(stream.size() - 4, 262144);
  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    ReaderOutput out = run(yxdbFile(idTextSchema, 1, true, stream), mode);
    EXPECT_FALSE(out.report.failed) << out.log.join("\n").toStdString();
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0][1], textValue(QString::fromLatin1(text)));
  }
}

// A block that the file does hold but no buffer can: the file is sparse, 2 GiB long.
TEST_F(ReaderTest, BlockTooLargeForAnyBuffer) {
  const QString path = write(yxdbFile(idTextSchema, 1, false, le(0x7FFFFFF0u, 4)));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  if (!file.resize(file.size() + 0x7FFFFFF0LL)) GTEST_SKIP() << "cannot make a sparse 2 GiB file here";
  file.close();
  for (const char* mode : blockModes) expectFailure(readFile(path, mode), ".yxdb File Structure Error (block too large)", 0);

  // A field list of over 1 GiB that the file holds is refused before any buffer is made for it.
  QByteArray header(512, 0);
  putLe(&header, 80, (1u << 29) + 1, 4);
  const QString metadata = write(header, "metadata.yxdb");
  QFile sparse(metadata);
  ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
  if (!sparse.resize(512 + (1LL << 30) + 64)) GTEST_SKIP() << "cannot make a sparse 1 GiB file here";
  sparse.close();
  expectFailure(readFile(metadata), named("Cannot read metadata of file '%1'", "metadata.yxdb"), 0);
}

// ---- Record counts and empty schemas ---------------------------------------------------------

TEST_F(ReaderTest, RecordCountZeroGivesNoRowAndReadsNoBlock) {
  // The stream is corrupt, but with no record to read it is never looked at.
  for (const char* mode : blockModes) {
    ReaderOutput out = run(yxdbFile(idTextSchema, 0, true, le(3, 4) + QByteArray("\x20\x00\x00", 3)), mode);
    expectSuccess(out, 0);
    EXPECT_EQ(out.names, (QVector<QString>{"Id", "Text"}));
    EXPECT_EQ(out.report.calls, 1);
  }
}

// A field list without fields fails before any row, whatever the record count says (a huge
// count would otherwise give endless empty rows without a byte of the file read).
TEST_F(ReaderTest, SchemaWithoutFieldsFailsAtSetup) {
  const QString noFields = named("File '%1' has no fields");
  for (const char* xml : {"<RecordInfo/>", "<MetaInfo><RecordInfo></RecordInfo></MetaInfo>",
                          "<RecordInfo>text only</RecordInfo>",
                          "<RecordInfo><!-- <Field name=\"a\" type=\"Int32\"/> --></RecordInfo>"}) {
    for (qint64 count : {qint64(0), qint64(4), qint64(1) << 62}) {
      SCOPED_TRACE(std::string(xml) + " " + std::to_string(count));
      ReaderOutput out = run(yxdbFile(xml, count, true, QByteArray()));
      expectFailure(out, noFields, 0);
      EXPECT_EQ(out.report.calls, 1);
    }
  }
  // A damaged Field tag makes the whole list unreadable.
  expectFailure(run(yxdbFile("<RecordInfo><Field name=\"a\" type=\"Int32\"</RecordInfo>", qint64(1) << 62, true,
                             QByteArray())),
                named("Could not parse metaInfos of file '%1'"), 0);
}

TEST_F(ReaderTest, RecordInfoAtTheTopOrOneLevelDown) {
  const QByteArray data = idTextRecords(3);
  for (QString xml : {idTextSchema, "<MetaInfo><Other/>" + idTextSchema + "</MetaInfo>"}) {
    SCOPED_TRACE(xml.toStdString());
    ReaderOutput out = run(yxdbFile(xml, 3, true, block(true, BlockKind::Lzf, data)));
    expectSuccess(out, 3);
    EXPECT_EQ(out.rows, idTextRows(3));
    EXPECT_EQ(out.names, (QVector<QString>{"Id", "Text"}));
  }
}

TEST_F(ReaderTest, RunsTwiceOnOneAction) {
  const QString path = write(yxdbFile(idTextSchema, 3, true, block(true, BlockKind::Lzf, idTextRecords(3))));
  for (const char* mode : blockModes) {
    SCOPED_TRACE(mode);
    std::unique_ptr<ReadAlteryx> action = makeReader(path, mode);
    for (int pass = 0; pass < 2; ++pass) {
      ReaderOutput out;
      KeepingSink sink(&out);
      out.report = runAction(action.get(), &sink);
      EXPECT_FALSE(out.report.failed);
      EXPECT_EQ(out.rows, idTextRows(3));
      EXPECT_EQ(action->computeCompletion(), 1.0f);
    }
  }
}

// Records of some 64 KiB, the room a block read ahead keeps before its data for the unread bytes
// of the one before: held bytes just within it go there, more are copied in front of the data.
TEST_F(ReaderTest, RecordsAroundTheHeadRoomOfABlockReadAhead) {
  QByteArray data;
  std::vector<std::vector<ReadCell>> rows;
  const int lengths[] = {65500, 65522, 65523, 65524, 70000, 3, 131072, 65000};
  for (int r = 0; r < 8; ++r) {
    QByteArray text(lengths[r], 0);
    for (int i = 0; i < text.size(); ++i) text[i] = char('a' + (r * 7 + i) % 26);
    data += idTextRecord(r, text);
    rows.push_back({numberValue(r), textValue(QString::fromLatin1(text))});
  }
  for (int blockSize : {1000, 65536, 65537, 100000, 262144}) {
    SCOPED_TRACE(blockSize);
    const QByteArray file = yxdbImage(idTextSchema, 8, true, data, blockSize, {BlockKind::Lzf, BlockKind::Stored}).bytes;
    for (const char* mode : blockModes) {
      ReaderOutput out = run(file, mode);
      expectSuccess(out, 8);
      EXPECT_EQ(out.rows, rows);
    }
  }
}

// A run stopped after its first row while the blocks after it are being read ahead: cleanUp
// ends the thread, and the action runs again from the start.
TEST_F(ReaderTest, StoppedWhileBlocksAreReadAhead) {
  class FirstRowOnly : public RowSink {
   public:
    bool takeRow(ActionItem*, const OneRow&) override { return ++rows >= 1; }
    int rows = 0;
  };
  const QString path = write(yxdbImage(idTextSchema, 300, true, idTextRecords(300), 100, {BlockKind::Lzf}).bytes);
  std::unique_ptr<ReadAlteryx> action = makeReader(path, "readAhead='1'");
  FirstRowOnly first;
  EXPECT_TRUE(runAction(action.get(), &first).failed);
  EXPECT_EQ(first.rows, 1);
  ReaderOutput out;
  KeepingSink sink(&out);
  out.report = runAction(action.get(), &sink);
  expectSuccess(out, 300);
  EXPECT_EQ(out.rows, idTextRows(300));
}

// ---- Field types and settings ----------------------------------------------------------------

// One field of every type, each column's cell in three records: all values present, all missing,
// and empty or short values (held in the variable slots themselves).
struct TypedColumn {
  YxdbField field;
  YxdbValue values[3];
  ReadCell cells[3];
  char meta;  // F, K or U without settings
};

QString blob200Hex() {
  QString hex = "0x";
  for (int i = 0; i < 200; ++i) hex += QString("%1").arg(i, 2, 16, QChar('0')).toUpper();
  return hex;
}

QByteArray bytes200() {
  QByteArray b;
  for (int i = 0; i < 200; ++i) b += char(i);
  return b;
}

std::vector<TypedColumn> allTypes() {
  const QString longText = QString("long text, ").repeated(20) + QString::fromUtf8("\xC3\xA9nd");
  const QString wideLong = QString::fromUtf16(u"\u00fcn\u00efc\u00f6de \u20ac").repeated(30);
  return {
      {{"Bool", "Bool"}, {YxdbValue::boolean(true), YxdbValue::missing(), YxdbValue::boolean(false)},
       {keyValue(1), missingValue(), keyValue(0)}, 'K'},
      {{"Byte", "Byte"}, {YxdbValue::integer(200), YxdbValue::missing(), YxdbValue::integer(0)},
       {keyValue(200), missingValue(), keyValue(0)}, 'K'},
      {{"Int16", "Int16"}, {YxdbValue::integer(32767), YxdbValue::missing(), YxdbValue::integer(0)},
       {numberValue(32767), missingValue(), numberValue(0)}, 'F'},
      {{"Int32", "Int32"}, {YxdbValue::integer(2147483647), YxdbValue::missing(), YxdbValue::integer(0)},
       {numberValue(2147483647), missingValue(), numberValue(0)}, 'F'},
      {{"Int64", "Int64"}, {YxdbValue::integer(4294967293LL), YxdbValue::missing(), YxdbValue::integer(0)},
       {numberValue(4294967293.0), missingValue(), numberValue(0)}, 'F'},
      {{"FixedDecimal", "FixedDecimal", 10}, {YxdbValue::latin1("-12.50"), YxdbValue::missing(), YxdbValue::latin1("0")},
       {numberValue(-12.5), missingValue(), numberValue(0)}, 'F'},
      {{"Float", "Float"}, {YxdbValue::number(1.5), YxdbValue::missing(), YxdbValue::number(0)},
       {numberValue(1.5), missingValue(), numberValue(0)}, 'F'},
      {{"Double", "Double"}, {YxdbValue::number(0.1), YxdbValue::missing(), YxdbValue::number(-0.0)},
       {numberValue(0.1), missingValue(), numberValue(0)}, 'F'},
      {{"String", "String", 8}, {YxdbValue::text(QString::fromUtf8("h\xC3\xA9llo")), YxdbValue::missing(), YxdbValue::text("")},
       {textValue(QString::fromUtf8("h\xC3\xA9llo")), missingValue(), textValue("")}, 'U'},
      {{"WString", "WString", 6}, {YxdbValue::text(QString::fromUtf16(u"Wide\u20ac!")), YxdbValue::missing(), YxdbValue::text("")},
       {textValue(QString::fromUtf16(u"Wide\u20ac!")), missingValue(), textValue("")}, 'U'},
      {{"V_String", "V_String", 1000}, {YxdbValue::text(longText), YxdbValue::missing(), YxdbValue::text("ab")},
       {textValue(longText), missingValue(), textValue("ab")}, 'U'},
      {{"V_WString", "V_WString", 1000}, {YxdbValue::text(wideLong), YxdbValue::missing(), YxdbValue::text("Z")},
       {textValue(wideLong), missingValue(), textValue("Z")}, 'U'},
      {{"Date", "Date"}, {YxdbValue::latin1("2024-02-29"), YxdbValue::missing(), YxdbValue::latin1("")},
       {textValue("2024-02-29"), missingValue(), textValue("")}, 'U'},
      {{"Time", "Time"}, {YxdbValue::latin1("23:59:58"), YxdbValue::missing(), YxdbValue::latin1("")},
       {textValue("23:59:58"), missingValue(), textValue("")}, 'U'},
      {{"DateTime", "DateTime"}, {YxdbValue::latin1("2024-02-29 23:59:58"), YxdbValue::missing(), YxdbValue::latin1("")},
       {textValue("2024-02-29 23:59:58"), missingValue(), textValue("")}, 'U'},
      {{"Blob", "Blob", 2147483647}, {YxdbValue::bytes(QByteArray("\x12\xAB", 2)), YxdbValue::missing(), YxdbValue::bytes(QByteArray())},
       {textValue("0x12AB"), missingValue(), textValue("")}, 'U'},
      {{"SpatialObj", "SpatialObj", 2147483647}, {YxdbValue::bytes(bytes200()), YxdbValue::missing(), YxdbValue::bytes(QByteArray("\x80", 1))},
       {textValue(blob200Hex()), missingValue(), textValue("0x80")}, 'U'},
  };
}

YxdbWriter allTypesWriter() {
  const std::vector<TypedColumn> columns = allTypes();
  YxdbWriter writer;
  std::vector<YxdbField> fields;
  for (const TypedColumn& c : columns) fields.push_back(c.field);
  writer.setFields(fields);
  for (int r = 0; r < 3; ++r) {
    YxdbRecord record;
    for (const TypedColumn& c : columns) record.push_back(c.values[r]);
    writer.addRecord(record);
  }
  return writer;
}

TEST_F(ReaderTest, EveryFieldTypeWithAndWithoutItsValueUnderEachSetting) {
  YxdbWriter writer = allTypesWriter();
  const QString path = write(writer.build());
  const std::vector<TypedColumn> columns = allTypes();

  struct Setting {
    const char* attributes;
    std::vector<int> keyColumns;  // columns that become keys
    bool blobs;
    bool latin1;
  } settings[] = {
      {"", {}, false, false},
      {"int16ToKey='1'", {2}, false, false},
      {"int32ToKey='1'", {3}, false, false},
      {"int64ToKey='1'", {4}, false, false},
      {"int16ToKey='1' int32ToKey='1' int64ToKey='1'", {2, 3, 4}, false, false},
      {"doBlob='1'", {}, true, false},
      {"encoding='1'", {}, false, true},
      {"encoding='7' doBlob='1'", {}, true, true},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.attributes);
    ReaderOutput out = readFile(path, s.attributes);
    expectSuccess(out, 3);
    ASSERT_EQ(out.names.size(), 17);
    for (int c = 0; c < 17; ++c) {
      SCOPED_TRACE(columns[c].field.name.toStdString());
      EXPECT_EQ(out.names[c], columns[c].field.name);
      const bool key = std::find(s.keyColumns.begin(), s.keyColumns.end(), c) != s.keyColumns.end();
      EXPECT_EQ(out.metas[c], MetaInfo(key ? 'K' : columns[c].meta, -1)) << char(out.metas[c].metaType);
      for (int r = 0; r < 3; ++r) {
        ReadCell expected = columns[c].cells[r];
        if (key && expected.kind == CellKind::Number) expected = keyValue(quint32(expected.number));
        const bool blob = c >= 15;
        if (blob && !s.blobs) expected = missingValue();
        if (s.latin1 && (c == 8 || c == 10) && expected.kind == CellKind::Text)
          expected = textValue(QString::fromLatin1(expected.text.toUtf8()));
        EXPECT_EQ(out.rows[r][c], expected) << "row " << r;
      }
    }
  }
}

TEST_F(ReaderTest, ExactSettingsMakeTextColumnsOfTheirFieldsOnly) {
  YxdbWriter writer;
  writer.setFields({{"big", "Int64"}, {"money", "FixedDecimal", 19, 2}, {"small", "Int32"}});
  writer.addRecord({YxdbValue::integer((qint64(1) << 53) + 1), YxdbValue::latin1("0.10"), YxdbValue::integer(3)});
  writer.addRecord({YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing()});
  const QString path = write(writer.build());
  const MetaInfo number(MetaNumber, -1), key(MetaKey, -1), text;

  struct Case {
    const char* attributes;
    QVector<MetaInfo> metas;
    std::vector<ReadCell> first;
    std::vector<ReadCell> second;
  } cases[] = {
      {"", {number, number, number},
       {numberValue(9007199254740992.0), numberValue(0.1), numberValue(3)},
       {missingValue(), missingValue(), missingValue()}},
      {"exactInt64='1'", {text, number, number},
       {textValue("9007199254740993"), numberValue(0.1), numberValue(3)},
       {missingValue(), missingValue(), missingValue()}},
      {"exactDecimal='1'", {number, text, number},
       {numberValue(9007199254740992.0), textValue("0.10"), numberValue(3)},
       {missingValue(), missingValue(), missingValue()}},
      // A key conversion comes before the exact digits (its rows are checked below).
      {"exactInt64='1' exactDecimal='1' int64ToKey='1'", {key, text, number}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ReaderOutput out = readFile(path, c.attributes);
    if (QString(c.attributes).contains("int64ToKey")) {
      // 2^53 + 1 is too large for a key: the run stops there as it always has.
      expectFailure(out, "Error: value too large for a Key (9007199254740993) at line 0, column 0", 0);
      EXPECT_EQ(out.metas, c.metas);
      continue;
    }
    expectSuccess(out, 2);
    EXPECT_EQ(out.metas, c.metas);
    EXPECT_EQ(out.rows[0], c.first);
    EXPECT_EQ(out.rows[1], c.second);
  }
}

TEST_F(ReaderTest, MetaTypesOfTextColumnsAreLeftAlone) {
  // A text column keeps the host's default type 'U' with size -1: no setMetaType call.
  ReaderOutput out = run(allTypesWriter().build());
  for (int c = 8; c < 17; ++c) EXPECT_EQ(out.metas[c], MetaInfo()) << c;
  EXPECT_EQ(out.metas[0], MetaInfo(75, -1));
  EXPECT_EQ(out.metas[7], MetaInfo(70, -1));
}

TEST_F(ReaderTest, ColumnsAreDecodedFromTheLastToTheFirst) {
  // Records 0 and 1 are fine; record 2 holds a negative key in columns 0 and 2: the run ends with
  // the message of column 2, after rows 0 and 1.
  YxdbWriter writer;
  writer.setFields({{"a", "Int32"}, {"b", "V_String"}, {"c", "Int16"}});
  writer.addRecord({YxdbValue::integer(1), YxdbValue::text("one"), YxdbValue::integer(10)});
  writer.addRecord({YxdbValue::integer(2), YxdbValue::text("two"), YxdbValue::integer(20)});
  writer.addRecord({YxdbValue::integer(-3), YxdbValue::text("bad"), YxdbValue::integer(-30)});
  writer.addRecord({YxdbValue::integer(4), YxdbValue::text("four"), YxdbValue::integer(40)});
  ReaderOutput out = run(writer.build(), "int16ToKey='1' int32ToKey='1'");
  expectFailure(out, "Error: negative value for a Key (-30) at line 2, column 2", 2);
  EXPECT_EQ(out.rows[1], (std::vector<ReadCell>{keyValue(2), textValue("two"), keyValue(20)}));
  EXPECT_EQ(out.report.calls, 3);
}

TEST_F(ReaderTest, FixedRecordsAcrossBlocksOfEverySize) {
  // Records without a variable part (fixed size 5 + 9 + 9 = 23 bytes).
  YxdbWriter writer;
  writer.setFields({{"i", "Int32"}, {"s", "String", 8}, {"d", "Double"}});
  std::vector<std::vector<ReadCell>> rows;
  for (int r = 0; r < 500; ++r) {
    const QString text = QString("r%1").arg(r);
    writer.addRecord({YxdbValue::integer(r), YxdbValue::text(text), YxdbValue::number(r / 4.0)});
    rows.push_back({numberValue(r), textValue(text), numberValue(r / 4.0)});
  }
  struct Case {
    bool compressed;
    int blockSize;
    YxdbWriter::StoredBlocks stored;
  } cases[] = {
      {true, 262144, YxdbWriter::StoredBlocks::None}, {true, 100, YxdbWriter::StoredBlocks::None},
      {true, 100, YxdbWriter::StoredBlocks::Alternate}, {true, 7, YxdbWriter::StoredBlocks::Alternate},
      {true, 23, YxdbWriter::StoredBlocks::All},       {false, 100, YxdbWriter::StoredBlocks::None},
      {false, 1, YxdbWriter::StoredBlocks::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compressed << " " << c.blockSize << " " << int(c.stored));
    writer.setCompressed(c.compressed);
    writer.setBlockSize(c.blockSize);
    writer.setStoredBlocks(c.stored);
    writer.setTrailingBytes(QByteArray(20, '\xFF'));
    for (const char* mode : blockModes) {
      ReaderOutput out = run(writer.build(), mode);
      expectSuccess(out, 500);
      EXPECT_EQ(out.rows, rows);
    }
  }
}

TEST_F(ReaderTest, EveryCutOfAFileOfFixedRecordsKeepsTheCompleteOnes) {
  YxdbWriter writer;
  writer.setFields({{"i", "Int32"}, {"s", "String", 8}});
  for (int r = 0; r < 60; ++r) writer.addRecord({YxdbValue::integer(r), YxdbValue::text(QString::number(r * r))});
  writer.setCompressed(false);
  writer.setBlockSize(50);
  const QByteArray full = writer.build();
  const int streamStart = 512 + writer.metadataBytes().size();
  const QString path = write(QByteArray(), "cut.yxdb");
  for (int cut = streamStart; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(full.left(cut));
    file.close();
    // Blocks of 4 + 50 bytes (the last one shorter); records of 14 bytes.
    int available = 0, at = streamStart;
    const char* message = "File '%1' is truncated(1)";
    while (available < 840) {
      const int length = std::min(50, 840 - available);
      if (cut < at + 4 + length) {
        if (cut >= at + 4) message = "File '%1' is truncated(4)";
        break;
      }
      available += length;
      at += 4 + length;
    }
    const size_t complete = available / 14;
    for (const char* mode : blockModes) {
      SCOPED_TRACE(mode);
      ReaderOutput out = readFile(path, mode);
      if (complete == 60) {
        expectSuccess(out, 60);
      } else {
        expectFailure(out, named(message, "cut.yxdb"), complete);
      }
      for (size_t r = 0; r < out.rows.size(); ++r)
        ASSERT_EQ(out.rows[r], (std::vector<ReadCell>{numberValue(r), textValue(QString::number(r * r))}));
    }
  }
}

TEST_F(ReaderTest, VariableValuesMustLieInsideTheirOwnRecord) {
  // Record 1 of three, each Int32 then V_String (fixed part 9 bytes, variable part from byte 13).
  // The records around it give bytes on both sides, so a value that leaves its record's variable
  // part would find bytes to read: it must fail all the same.
  auto record = [](quint32 slot, const QByteArray& variable) {
    return int32Field(7) + le(slot, 4) + le(quint32(variable.size()), 4) + variable;
  };
  struct Case {
    const char* what;
    QByteArray bad;
    bool fails;
    ReadCell cell;
  } cases[] = {
      {"value up to the last byte", record(8, QByteArray("\x07" "abc", 4)), false, textValue("abc")},
      {"header length one past the end", record(8, QByteArray("\x09" "abc", 4)), true, {}},
      {"4-byte header length one past the end", record(8, le(8, 4) + "abc"), true, {}},
      {"4-byte header cut by the end", record(8, QByteArray("\x02\x00", 2)), true, {}},
      {"header at the record's end", record(12, QByteArray("\x07" "abc", 4)), true, {}},
      {"header inside the fixed part", record(2, QByteArray("\x07" "abc", 4)), true, {}},
      {"short value of 5 bytes", record(0x50006261, QByteArray()), true, {}},
      {"short value of 3 bytes", record(0x30636261, QByteArray()), false, textValue("abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray data = idTextRecord(1, "first") + c.bad + idTextRecord(3, QByteArray(50, 'z'));
    ReaderOutput out = run(yxdbFile(idTextSchema, 3, true, block(true, BlockKind::Lzf, data)));
    if (c.fails) {
      expectFailure(out, "Error: invalid variable-length data at line 1, column 1", 1);
    } else {
      expectSuccess(out, 3);
      if (out.rows.size() == 3) {
        EXPECT_EQ(out.rows[1][1], c.cell);
      }
    }
  }
}

}  // namespace

// ---- Out of memory -----------------------------------------------------------------------------

// Each request that the record decoders make of the row arena is refused in turn, as an exhausted
// heap would: the run fails with the index of the record being built, after emitting the records
// before it unchanged. Once N passes the last request, the run is the clean one.
TEST_F(ReaderTest, EveryRefusedCellRequestFailsTheRunAtItsRecord) {
  const QString path = write(allTypesWriter().build());
  for (const char* attributes :
       {"doBlob='1'", "doBlob='1' encoding='1'", "doBlob='1' exactInt64='1' exactDecimal='1'"}) {
    SCOPED_TRACE(attributes);
    expectSuccess(readFile(path, attributes), 3);
    // The nine text-like columns of the first record ask for a block each, the three short values
    // of the third record too.
    EXPECT_GE(expectEachRefusedRequestFailsAtItsRecord(path, attributes), 12);
  }
}
