// Sample .yxdb contents for the sample job and the benchmarks.
#include "tests/support/SampleYxdb.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstdio>

#include "tests/support/SpatialValues.h"

namespace {

// A small deterministic generator (64-bit LCG, high bits out).
class Sequence {
 public:
  // Returns 31 bits, 0 to 2^31 - 1, since the shift drops the low 33 of 64. Every call moves the
  // state, so adding, removing or reordering a draw in a sample changes all values drawn after it.
  quint32 next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return quint32(state_ >> 33);
  }
  // Gives 0 to n - 1 for one draw; n must be positive, as it is the divisor.
  int below(int n) { return int(next() % quint32(n)); }
  bool oneIn(int n) { return below(n) == 0; }

 private:
  // Each Sequence starts from this same state, which makes every sample repeatable.
  quint64 state_ = 0x2545F4914F6CDD1DULL;
};

const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                             "hotel", "india", "juliet", "kilo", "lima", "mike", "november"};
// Counted from the table, so words can be added without a change here, though the samples' bytes
// then change, as below() divides by the count.
const int wordCount = int(sizeof words / sizeof words[0]);
const QString accented[] = {QString::fromUtf8("Zürich"), QString::fromUtf8("Łódź"),
                            QString::fromUtf8("São Paulo"), QString::fromUtf8("Αθήνα"),
                            QString::fromUtf8("東京"), QString::fromUtf8("Kraków"),
                            QString::fromUtf8("Genève"), QString::fromUtf8("naïve café")};
const int accentedCount = int(sizeof accented / sizeof accented[0]);

// Takes one draw per word, so the same word may come twice; a count of 0 gives an empty text.
QString phrase(Sequence& seq, int words_) {
  QString s;
  for (int i = 0; i < words_; ++i) {
    if (i) s += QLatin1Char(' ');
    s += QLatin1String(words[seq.below(wordCount)]);
  }
  return s;
}

QString dateText(Sequence& seq) {
  int y, m, d;
  // Offsets of 0 to 8999 days give dates from 2000-01-01 to 2024-08-21.
  QDate(2000, 1, 1).addDays(seq.below(9000)).getDate(&y, &m, &d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return QString::fromLatin1(text);
}

QString timeText(Sequence& seq) {
  const int s = seq.below(86400);
  char text[16];
  // 45296 seconds give 12:34:56.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return QString::fromLatin1(text);
}

QString dateTimeText(Sequence& seq) { return dateText(seq) + QLatin1Char(' ') + timeText(seq); }

// Makes a signed decimal from a count of ten-thousandths, so scale can be at most 4. Digits beyond
// the scale are cut, not rounded.
QString decimalText(Sequence& seq, int scale) {
  const qint64 units = qint64(seq.next()) * (seq.oneIn(2) ? 1 : -1);
  QString s = QString::number(units / 10000) + QLatin1Char('.');
  // The padding keeps the zeros after the point: -120034 has the remainder 34, which becomes
  // "0034" and gives "-12.0034".
  s += QString::number(qAbs(units % 10000)).rightJustified(4, QLatin1Char('0')).left(scale);
  // An integer part of 0 carries no sign, so it is added here: -5678 at scale 2 is "0.56" up to
  // this line and "-0.56" after it.
  if (units < 0 && units / 10000 == 0) s.prepend(QLatin1Char('-'));
  return s;
}

// Takes n draws, one per byte, so the length also decides where the sequence stands afterwards.
QByteArray blobBytes(Sequence& seq, int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = char(seq.next());
  return b;
}

}  // namespace

YxdbWriter sampleAllTypes(int rows) {
  YxdbWriter w;
  // Values have no names, so the push_back calls below must keep the order of this list.
  w.setFields({{"Flag", "Bool"},          {"Small", "Byte"},
               {"Count16", "Int16"},      {"Count32", "Int32"},
               {"Count64", "Int64"},      {"Amount", "FixedDecimal", 19, 4},
               {"Ratio", "Float"},        {"Measure", "Double"},
               {"Code", "String", 12},    {"Label", "WString", 16},
               {"Comment", "V_String"},   {"City", "V_WString"},
               {"Day", "Date"},           {"Clock", "Time"},
               {"Stamp", "DateTime"},     {"Payload", "Blob"},
               {"Shape", "SpatialObj"}});
  w.setMetadataRoot(YxdbWriter::MetadataRoot::MetaInfo);
  Sequence seq;
  for (int r = 0; r < rows; ++r) {
    YxdbRecord v;
    v.push_back(YxdbValue::boolean(r % 3 == 0));
    v.push_back(YxdbValue::integer(r % 256));
    // The cast keeps the low 16 bits of the draw, which makes about half the values negative.
    v.push_back(YxdbValue::integer(qint16(seq.next())));
    v.push_back(YxdbValue::integer(qint32(seq.next())));
    // Gives multiples of 2^20 from -2^50 up to just below 2^50, far outside 32 bits.
    v.push_back(YxdbValue::integer((qint64(seq.next()) << 20) - (qint64(1) << 50)));
    v.push_back(YxdbValue::text(decimalText(seq, 4)));
    // Sixty-fourths are exact in binary and the numerator needs at most 17 bits, so a Float holds
    // each value without rounding.
    v.push_back(YxdbValue::number(seq.below(100000) / 64.0));
    v.push_back(YxdbValue::number((double(seq.next()) - 2147483648.0) / 1000.0));
    // Row 42 gives "C-000042". Even a ten-digit row number makes 12 characters, the size of the
    // field.
    v.push_back(YxdbValue::text(QStringLiteral("C-%1").arg(r, 6, 10, QLatin1Char('0'))));
    v.push_back(YxdbValue::text(accented[r % accentedCount]));
    // Comment: empty, short in the slot, 1-byte header and 4-byte header values.
    switch (r % 5) {
      case 0: v.push_back(YxdbValue::text(QString())); break;
      case 1: v.push_back(YxdbValue::text(QStringLiteral("ok"))); break;
      case 2: v.push_back(YxdbValue::text(phrase(seq, 3))); break;
      // Forty words with their spaces come to 199 to 359 characters, against 14 to 26 for the
      // three words above.
      case 3: v.push_back(YxdbValue::text(phrase(seq, 40))); break;
      default: v.push_back(YxdbValue::text(accented[seq.below(accentedCount)] + QLatin1Char(' ') + phrase(seq, 2)));
    }
    // City: one code unit in the slot, or elsewhere.
    v.push_back(r % 7 == 0 ? YxdbValue::text(QString(QChar(0x00E9))) : YxdbValue::text(accented[seq.below(accentedCount)]));
    v.push_back(YxdbValue::text(dateText(seq)));
    v.push_back(YxdbValue::text(timeText(seq)));
    v.push_back(YxdbValue::text(dateTimeText(seq)));
    v.push_back(YxdbValue::bytes(blobBytes(seq, r % 4 == 0 ? 2 : 1 + seq.below(300))));
    // Shape: a point, a real geometry (its bytes are drawn all the same, so that the values after
    // it stay as they were).
    blobBytes(seq, 16 + seq.below(64));
    // Longitude goes first. Both move by 0.1 degrees per row, from -180 and -90, and start again
    // after 3600 and 1800 rows.
    v.push_back(YxdbValue::bytes(spatialPoint((r % 3600) / 10.0 - 180.0, (r % 1800) / 10.0 - 90.0)));
    // A few missing values in every column, on rows that differ per column.
    for (size_t c = 0; c < v.size(); ++c)
      if ((r + 3 * int(c)) % 37 == 5) v[c] = YxdbValue::missing();
    // Missing values were put in after all draws, so they do not shift the sequence. Column 0 is
    // missing on rows 5 and 42, column 1 on rows 2 and 39; with 17 columns and the prime 37, no
    // row misses more than one.
    w.addRecord(v);
  }
  return w;
}

YxdbWriter sampleMixed(qint64 rows) {
  YxdbWriter w;
  w.setFields({{"OrderId", "Int32"},        {"CustomerKey", "Int64"},
               {"Price", "Double"},         {"Total", "FixedDecimal", 19, 2},
               {"Sku", "String", 16},       {"Description", "V_String"},
               {"City", "V_WString"},       {"OrderDate", "Date"},
               {"Shipped", "DateTime"},     {"Paid", "Bool"}});
  w.setBlockSize(262144);
  Sequence seq;
  for (qint64 r = 0; r < rows; ++r) {
    YxdbRecord v;
    v.reserve(10);
    // Row numbers serve as ids and stay unique only while they fit in 32 bits.
    v.push_back(YxdbValue::integer(qint32(r)));
    v.push_back(YxdbValue::integer(1000000000LL + seq.below(5000000)));
    v.push_back(YxdbValue::number(seq.below(1000000) / 100.0));
    // The scale passed here matches the 2 given to the Total field.
    v.push_back(YxdbValue::text(decimalText(seq, 2)));
    v.push_back(YxdbValue::text(QStringLiteral("SKU-%1").arg(seq.below(100000))));
    // The test for a missing value takes its own draw first; only a present text draws its length,
    // 1 to 8 words, and then the words.
    v.push_back(seq.oneIn(50) ? YxdbValue::missing() : YxdbValue::text(phrase(seq, 1 + seq.below(8))));
    v.push_back(YxdbValue::text(accented[seq.below(accentedCount)]));
    v.push_back(YxdbValue::text(dateText(seq)));
    v.push_back(YxdbValue::text(dateTimeText(seq)));
    v.push_back(YxdbValue::boolean(seq.oneIn(2)));
    w.addRecord(v);
  }
  return w;
}

YxdbWriter sampleNumbers(qint64 rows) {
  YxdbWriter w;
  w.setFields({{"Id", "Int32"}, {"Big", "Int64"}, {"Value", "Double"}, {"Flag", "Bool"},
               {"Level", "Byte"}});
  w.setBlockSize(262144);
  Sequence seq;
  for (qint64 r = 0; r < rows; ++r) {
    YxdbRecord v;
    v.reserve(5);
    v.push_back(YxdbValue::integer(qint32(r)));
    // Reaches 2147483647000, so the column really needs Int64.
    v.push_back(YxdbValue::integer(qint64(seq.next()) * 1000));
    v.push_back(seq.oneIn(100) ? YxdbValue::missing() : YxdbValue::number(seq.below(10000000) / 1000.0));
    v.push_back(YxdbValue::boolean(seq.oneIn(3)));
    v.push_back(YxdbValue::integer(seq.below(256)));
    w.addRecord(v);
  }
  return w;
}

YxdbWriter sampleMeasures(qint64 rows) {
  YxdbWriter w;
  w.setFields({{"Id", "Int32"}, {"Reading", "Float"}, {"Value", "Double"}, {"Big", "Int64"}});
  w.setBlockSize(262144);
  Sequence seq;
  for (qint64 r = 0; r < rows; ++r) {
    YxdbRecord v;
    v.reserve(4);
    v.push_back(YxdbValue::integer(qint32(r)));
    v.push_back(seq.oneIn(100) ? YxdbValue::missing() : YxdbValue::number(seq.below(2000000) / 100.0 - 5000));
    // A division by 7 mostly leaves an endless fraction, so the text of the value needs a double's
    // full precision.
    v.push_back(YxdbValue::number(double(seq.next()) / 7.0 - 3e8));
    // The widening comes before the shift, as shifting a 32-bit value by 32 is undefined.
    v.push_back(YxdbValue::integer(qint64((quint64(seq.next()) << 32) | seq.next())));
    w.addRecord(v);
  }
  return w;
}

namespace {

// A ring of n vertices around (cx, cy), radius r with some wobble; clockwise unless told.
SpatialPath sampleRing(Sequence& seq, double cx, double cy, double r, int n, bool clockwise, double scale) {
  SpatialPath ring;
  for (int i = 0; i < n; ++i) {
    // With y pointing up, a falling angle runs clockwise: n = 8 steps by -45 degrees.
    const double a = (clockwise ? -2 : 2) * M_PI * i / n;
    // The wobble spans 0.8 to 1.199 times r. It takes one draw per vertex whatever the scale, so
    // rounding does not change which shapes are drawn.
    const double radius = r * (0.8 + seq.below(400) / 1000.0);
    double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
    if (scale > 0) {
      x = std::round(x * scale) / scale;
      y = std::round(y * scale) / scale;
    }
    ring.push_back({x, y});
  }
  // Closes the ring with an exact copy of its first vertex, already rounded, so n vertices give n
  // + 1 points. n must be at least 1.
  ring.push_back(ring.front());
  return ring;
}

}  // namespace

YxdbWriter samplePolygons(qint64 rows, int decimals) {
  YxdbWriter w;
  w.setFields({{"Id", "Int32"}, {"Shape", "SpatialObj"}});
  w.setBlockSize(262144);
  // Six decimals give a scale of 1000000; a negative count gives 0, which sampleRing takes as no
  // rounding.
  const double scale = decimals >= 0 ? std::pow(10.0, decimals) : 0;
  Sequence seq;
  for (qint64 r = 0; r < rows; ++r) {
    // Centres lie between -125 and -67.01 in longitude and 25 and 48.99 in latitude.
    const double cx = -125 + seq.below(5800) / 100.0, cy = 25 + seq.below(2400) / 100.0;
    const double radius = 0.01 + seq.below(1000) / 10000.0;
    const int n = 8 + seq.below(57);
    std::vector<SpatialPath> rings = {sampleRing(seq, cx, cy, radius, n, true, scale)};
    // The hole reaches at most 0.4 radius from the shared centre and the outer ring's edges stay
    // beyond 0.7, so they cannot cross. n / 2 leaves it at least 4 vertices.
    if (r % 4 == 0) rings.push_back(sampleRing(seq, cx, cy, radius / 3, n / 2, false, scale));
    // Its centre is 3 radii away, while the two rings reach less than 1.2 and 0.6, so they stay
    // apart.
    if (r % 10 == 0) rings.push_back(sampleRing(seq, cx + 3 * radius, cy, radius / 2, n, true, scale));
    w.addRecord({YxdbValue::integer(qint32(r)), YxdbValue::bytes(spatialShape(5, rings))});
  }
  return w;
}

YxdbWriter sampleTexts(qint64 rows) {
  YxdbWriter w;
  w.setFields({{"Code", "String", 12}, {"Name", "V_String"}, {"Place", "V_WString"},
               {"Notes", "V_String"},  {"Remark", "V_WString"}});
  w.setBlockSize(262144);
  Sequence seq;
  for (qint64 r = 0; r < rows; ++r) {
    YxdbRecord v;
    v.reserve(5);
    // At most 8 characters, "T9999999", within the field's 12.
    v.push_back(YxdbValue::text(QStringLiteral("T%1").arg(seq.below(10000000))));
    v.push_back(YxdbValue::text(phrase(seq, 1 + seq.below(3))));
    v.push_back(YxdbValue::text(accented[seq.below(accentedCount)] + QLatin1Char(' ') + phrase(seq, 1)));
    v.push_back(YxdbValue::text(phrase(seq, 5 + seq.below(25))));
    // One row in eight on average has a missing remark and one in eight an empty one, so readers
    // meet both.
    switch (seq.below(8)) {
      case 0: v.push_back(YxdbValue::missing()); break;
      case 1: v.push_back(YxdbValue::text(QString())); break;
      default:
        // Gives texts of the form Zürich, "alpha echo kilo", with a comma and quotes inside the
        // value.
        v.push_back(YxdbValue::text(accented[seq.below(accentedCount)] + QLatin1String(", \"") + phrase(seq, 3) +
                                    QLatin1Char('"')));
    }
    w.addRecord(v);
  }
  return w;
}
