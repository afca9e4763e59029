// make-fuzz-seeds OUT SOURCE_DIR [SHARED_DIR]: writes the seed corpora of the fuzz targets into
// OUT/lzf, OUT/yxdb, OUT/e2, OUT/spatial, OUT/signature, OUT/xml and OUT/csv: files of the test writer (every field
// type, stored and LZF blocks, both block forms of an uncompressed file), the real .yxdb files of
// SHARED_DIR/fixtures/yxdb when they are there, their LZF blocks and field lists, action elements,
// the certificate fixtures of the tests, small CSV files, and SpatialObj values of every shape.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/E2Writer.h"
#include "tests/support/SampleYxdb.h"
#include "tests/support/SpatialValues.h"
#include "tests/support/YxdbWriter.h"

namespace {

QString out;
int written = 0;

void put(const QString& corpus, const QString& name, const QByteArray& bytes) {
  QDir().mkpath(out + "/" + corpus);
  QFile f(out + "/" + corpus + "/" + name);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()) ++written;
}

QByteArray utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A .yxdb seed: the file with the settings byte (header byte 0, which the reader ignores).
void putYxdb(const QString& name, QByteArray file, unsigned char settings) {
  if (file.size() > 0) file[0] = char(settings);
  put("yxdb", name, file);
}

// The LZF seeds of a block stream: each LZF payload with the output size its block needs.
void putLzfBlocks(const QString& name, const QByteArray& file, int max) {
  if (file.size() < 512) return;
  qint32 units;
  std::memcpy(&units, file.constData() + 80, 4);
  qint64 at = 512 + qint64(units) * 2;
  for (int i = 0; i < max && at + 4 <= file.size(); ++i) {
    quint32 word;
    std::memcpy(&word, file.constData() + at, 4);
    at += 4;
    const quint32 n = word & 0x7FFFFFFFu;
    if (at + qint64(n) > file.size()) break;
    if (!(word & 0x80000000u) && n > 0 && n < 65536) {
      const QByteArray payload = file.mid(int(at), int(n));
      const quint16 size = 65535;  // the most the target's two bytes say
      put("lzf", QString("%1-%2").arg(name).arg(i),
          QByteArray(reinterpret_cast<const char*>(&size), 2) + payload);
    }
    at += n;
  }
}

void writerSeeds() {
  struct Sample {
    const char* name;
    YxdbWriter writer;
  } samples[] = {
      {"all-types", sampleAllTypes(6)},
      {"mixed", sampleMixed(30)},
      {"numbers", sampleNumbers(40)},
      {"measures", sampleMeasures(10)},
      {"polygons", samplePolygons(3, 6)},
  };
  int k = 0;
  for (Sample& s : samples) {
    const QString name = QLatin1String(s.name);
    s.writer.setBlockSize(700);
    putYxdb(name, s.writer.build(), 0);
    putYxdb(name + "-blob-latin1-keys", s.writer.build(), 0x1F);
    putYxdb(name + "-geojson", s.writer.build(), 0x20);
    putYxdb(name + "-exact", s.writer.build(), 0x40);
    putYxdb(name + "-field-list", s.writer.build(), 0x80);
    putLzfBlocks(name, s.writer.build(), 3);
    s.writer.setStoredBlocks(YxdbWriter::StoredBlocks::Alternate);
    putYxdb(name + "-stored", s.writer.build(), quint8(++k));
    s.writer.setCompressed(false);
    putYxdb(name + "-uncompressed", s.writer.build(), 1);
    put("xml", name, utf16(s.writer.metadataXml()));
  }
  // Runs whose arena refuses one of its first requests (second header byte, high bit set).
  for (int n = 0; n < 6; ++n) {
    QByteArray file = sampleAllTypes(3).build();
    file[1] = char(0x80 | (n * 5));
    putYxdb(QString("all-types-refused-%1").arg(n), file, 1);
  }
  // Small LZF items: a literal, a short and a long back reference, an overlapping copy.
  const char* const items[] = {"\x02\x00\x00\x41", "\x04\x00\x00\x41\x20\x00",
                               "\x0C\x00\x02\x61\x62\x63\xE0\x00\x02", "\x10\x00\x00\x41\xE0\x05\x00"};
  const int lengths[] = {4, 6, 9, 7};
  for (int i = 0; i < 4; ++i) put("lzf", QString("item-%1").arg(i), QByteArray(items[i], lengths[i]));
}

// An e2 seed: the settings byte and the arena's refusal byte, then the file.
void putE2(const QString& name, const QByteArray& file, unsigned char settings, unsigned char refuse = 0) {
  put("e2", name, QByteArray(1, char(settings)) + QByteArray(1, char(refuse)) + file);
}

// e2 files of the test writer: every type it reads, missing values, several blocks with spatial
// index blocks between them, a value stored apart, and an empty file.
void e2Seeds() {
  E2Writer w;
  w.setFields({{"b", "Bool"}, {"y", "Byte"}, {"s", "Int16"}, {"i", "Int32"}, {"l", "Int64"}, {"f", "Float"},
               {"d", "Double"}, {"day", "Date"}, {"at", "DateTime"}, {"m", "FixedDecimal", 19, 2},
               {"t", "String", 16}, {"v", "V_String", 100}, {"w", "V_WString", 1000}});
  E2Writer empty = w;
  putE2("e2-empty", empty.build(), 0);
  for (int r = 0; r < 5; ++r) {
    if (r == 3) {
      w.addRecord(E2Record(13, E2Value::missing()));
      continue;
    }
    w.addRecord({E2Value::boolean(r % 2 == 0), E2Value::integer(quint64(200 + r)), E2Value::integer(quint64(300 * r)),
                 E2Value::integer(quint64(70000 * r), 4), E2Value::integer(quint64(r) << 20), E2Value::number(1.5 * r),
                 E2Value::number(r == 0 ? 0 : -2.25 * r), E2Value::date(45271u + quint32(r)),
                 E2Value::dateTime(44912u + quint32(r), 7872900u + quint32(r)), E2Value::decimal(QByteArray::number(13000 + r), 2, r == 2),
                 E2Value::text("S\xC3\xA1nchez"), E2Value::text(QByteArray(r * 40, 'v')),
                 r == 4 ? E2Value::apart(QByteArray(400, 'w')) : E2Value::text("\xC3\x96zil")});
  }
  w.setRecordsPerBlock(2);
  w.setSpatialIndexBlocks(true);
  const QByteArray file = w.build();
  putE2("e2-all-types", file, 0);
  putE2("e2-all-types-keys", file, 0x1C);
  putE2("e2-all-types-exact", file, 0x40);
  putE2("e2-all-types-field-list", file, 0x80);
  for (int n = 0; n < 4; ++n) putE2(QString("e2-all-types-refused-%1").arg(n), file, 0, quint8(0x80 | (n * 7)));
}

void e2FixtureSeeds(const QString& shared) {
  QDirIterator it(shared + "/fixtures/yxdb/e2", {"*.yxdb"}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray file = readAll(path);
    const QString name = "fixture-" + QFileInfo(path).completeBaseName();
    putE2(name, file, 0);
    putE2(name + "-exact-keys", file, 0x5C);
  }
}

void fixtureSeeds(const QString& shared) {
  const QString dir = shared + "/fixtures/yxdb";
  QDirIterator it(dir, {"*.yxdb"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray file = readAll(path);
    const QString name = "fixture-" + QFileInfo(path).completeBaseName();
    putYxdb(name, file, 0);
    putYxdb(name + "-blob", file, 1);
    putYxdb(name + "-geojson", file, 0x20);
    putLzfBlocks(name, file, 4);
    if (file.size() >= 512) {
      qint32 units;
      std::memcpy(&units, file.constData() + 80, 4);
      if (units > 0 && 512 + qint64(units) * 2 <= file.size()) put("xml", name, file.mid(512, units * 2));
    }
  }
}

// Clockwise rings of 100 vertices and nested squares holding 100 holes of one point: enough
// holes and points for the tree of outer rings and the bands of long rings' edges.
QByteArray manyHoles() {
  std::vector<SpatialPath> rings;
  for (int r = 1; r <= 4; ++r) {
    SpatialPath ring;
    for (int i = 0; i < 100; ++i) ring.push_back({r * 10 * std::cos(-i * 0.0628), r * 10 * std::sin(-i * 0.0628)});
    rings.push_back(ring);
    rings.push_back({{-50.0 - r, -50.0 - r}, {-50.0 - r, 50.0 + r}, {50.0 + r, 50.0 + r}, {50.0 + r, -50.0 - r}});
  }
  for (int h = 0; h < 100; ++h) rings.push_back({{(h % 10) * 9.0 - 45, (h / 10) * 9.0 - 45}});
  return spatialShape(5, rings);
}

// One value of each shape: a point, points, lines, a polygon with a hole and an island, an open
// ring, the empty forms, and a polygon of many holes.
void spatialSeeds() {
  const SpatialPath outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  const SpatialPath hole = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
  const SpatialPath island = {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}};
  const QByteArray values[] = {
      spatialPoint(-96.679688, 37.230328),
      spatialPoints({{1, 2}, {3.5, -4.25}}),
      spatialPoints({}),
      spatialShape(3, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 2}}}),
      spatialShape(5, {outer, hole, island}),
      spatialShape(5, {{{0, 0}, {0, 1}, {1, 1}}}),
      spatialShape(5, {}),
      manyHoles(),
  };
  int i = 0;
  for (const QByteArray& v : values) put("spatial", QString("value-%1").arg(i++), v);
}

void elementSeeds() {
  const char* const elements[] = {
      "<ReadAlteryx name='r' version='2.4' fileName='/tmp/a&amp;b.yxdb' doBlob='1' encoding='1'/>",
      "<ReadAlteryx name=\"r\" fileName=\"x.yxdb\" int16ToKey=\"1\" int32ToKey=\"true\" int64ToKey=\"yes\"/>",
      "<SignatureCrypto name='c' version='2.56' col='PEM' job='1' nCertif='3' addBE='0' prefix='X_'/>",
      "<SignatureCrypto name='c' col='a&apos;b&#10;c' extractExtension='0'/>",
      "<MetaInfo><RecordInfo><Field name=\"a\" type=\"V_String\" size=\"10\"/></RecordInfo></MetaInfo>",
  };
  int i = 0;
  for (const char* e : elements) put("xml", QString("element-%1").arg(i++), utf16(QString::fromUtf8(e)));
}

void certificateSeeds(const QString& source) {
  QDirIterator it(source + "/tests/certificate/data", {"*.pem"}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray pem = readAll(path);
    if (pem.contains("PRIVATE KEY")) continue;
    // The body alone (addBE on) and the whole text (addBE off).
    QByteArray body;
    for (const QByteArray& line : pem.split('\n'))
      if (!line.isEmpty() && !line.startsWith("-----")) body += (body.isEmpty() ? "" : "\n") + line;
    const QString name = QFileInfo(path).completeBaseName();
    put("signature", name + "-body", QByteArray(1, 0) + body);
    put("signature", name + "-whole", QByteArray(1, 1) + pem);
    put("signature", name + "-facts", QByteArray(1, 8) + body);
    put("signature", name + "-verified", QByteArray(1, 9) + pem);
    put("signature", name + "-refused", QByteArray(1, char(0x30 + 0x10 * (written % 12))) + body);
    put("csv", name, "File,PEM\n" + name.toUtf8() + ",\"" + pem + "\"\n");
  }
  // A leaf and its intermediate in one cell.
  const QString data = source + "/tests/certificate/data/";
  put("signature", "chain-verified",
      QByteArray(1, 9) + readAll(data + "chain-leaf.pem") + readAll(data + "intermediate.pem"));
}

void csvSeeds() {
  const char* const files[] = {
      "a,b,c\n1,2,3\n",
      "name,text\r\nx,\"quoted, with \"\"quotes\"\"\"\r\n,\"\"\r\n",
      "h\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\xFF\xFE\n",
      "a,b\n1\n",
      "\"multi\nline\",b\n\" x \",y\n",
  };
  int i = 0;
  for (const char* f : files) put("csv", QString("small-%1").arg(i++), QByteArray(f));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-fuzz-seeds OUT SOURCE_DIR [SHARED_DIR]\n");
    return 2;
  }
  out = QString::fromLocal8Bit(argv[1]);
  writerSeeds();
  e2Seeds();
  elementSeeds();
  certificateSeeds(QString::fromLocal8Bit(argv[2]));
  csvSeeds();
  spatialSeeds();
  if (argc > 3) {
    fixtureSeeds(QString::fromLocal8Bit(argv[3]));
    e2FixtureSeeds(QString::fromLocal8Bit(argv[3]));
  }
  std::printf("%d seed files in %s\n", written, argv[1]);
  return written > 0 ? 0 : 1;
}
