// FieldInference: each text tested against the forms of the candidate types.
#include "cli/module/FieldInference.h"

#include <cmath>

#include "host/CellReader.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// Bit b stands for the type at order[b], and fields() tests 1u << b against that index, so both
// lists must keep the same sequence.
enum Bit : unsigned { BoolBit = 1, Int32Bit = 2, Int64Bit = 4, DoubleBit = 8, DateBit = 16, DateTimeBit = 32 };

// Narrowest first, because fields() takes the first type whose bit is left: "5" gives Int32, Int64
// and Double (2 + 4 + 8 = 14), and Int32 is found first.
const FieldType order[] = {FieldType::Bool, FieldType::Int32, FieldType::Int64,
                           FieldType::Double, FieldType::Date, FieldType::DateTime};

// A range running past the end gives false, so callers may ask about short texts. isDigit() also
// accepts digits of other scripts; the comparison with '9' leaves only ASCII ones.
bool digitsAt(const QString& t, int from, int count) {
  if (from + count > t.size()) return false;
  for (int i = from; i < from + count; ++i)
    if (!t[i].isDigit() || t[i].unicode() > '9') return false;
  return true;
}

int number(const QString& t, int from, int count) { return t.midRef(from, count).toInt(); }

// Looks at the first ten characters only, so that it serves a DateTime text too; typesHolding
// checks the total length.
bool isDate(const QString& t) {
  if (!(digitsAt(t, 0, 4) && t.size() >= 10 && t[4] == '-' && digitsAt(t, 5, 2) && t[7] == '-' && digitsAt(t, 8, 2)))
    return false;
  const int y = number(t, 0, 4), m = number(t, 5, 2), d = number(t, 8, 2);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes days below.
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  // 2000-02-29 passes, while 1900-02-29 fails: 1900 divides by 100 but not by 400, so February
  // keeps 28 days.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The time must end the text exactly eight characters after at. 23:59:59 is the last one accepted;
// a leap second (:60) is not.
bool isTimeAt(const QString& t, int at) {
  if (!(t.size() == at + 8 && digitsAt(t, at, 2) && t[at + 2] == ':' && digitsAt(t, at + 3, 2) &&
        t[at + 5] == ':' && digitsAt(t, at + 6, 2)))
    return false;
  return number(t, at, 2) < 24 && number(t, at + 3, 2) < 60 && number(t, at + 6, 2) < 60;
}

// -?digits without a leading zero: the bits of the integer types that hold it.
unsigned integerTypes(const QString& t) {
  const int sign = t.startsWith(QLatin1Char('-')) ? 1 : 0;
  const int n = t.size() - sign;
  // "0" passes, but "007" and "-0" do not: written back from an integer they would lose
  // characters.
  if (n < 1 || !digitsAt(t, sign, n) || (t[sign] == '0' && (n > 1 || sign))) return 0;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  if (!ok) return 0;
  unsigned bits = Int64Bit;
  if (v >= -2147483648LL && v <= 2147483647LL) bits |= Int32Bit;
  if (std::llabs(v) <= (1LL << 53)) bits |= DoubleBit;
  return bits;
}

// Digits are needed before the point, after it and in the exponent, so ".5", "5." and "1e" all
// fail.
bool isDecimal(const QString& t) {
  int i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
  const int start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  if (i == start) return false;
  if (i < t.size() && t[i] == '.') {
    const int f = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == f) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const int e = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == e) return false;
  }
  if (i != t.size()) return false;
  // The form alone is not enough: a number too large for a double is refused.
  return std::isfinite(t.toDouble());
}

}  // namespace

// The tests run from the strictest form to the loosest, and 0 means that only V_WString holds the
// text. "true" gives BoolBit alone, so a column mixing it with "1" (14) ends as text.
unsigned FieldInference::typesHolding(const QString& t) {
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
      t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return BoolBit;
  unsigned bits = integerTypes(t);
  if (bits) return bits;
  // Plain digits beyond Int64 (or with a leading zero) stay texts: a double would change them.
  const int sign = t.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (t.size() > sign && digitsAt(t, sign, t.size() - sign)) return 0;
  if (isDecimal(t)) return DoubleBit;
  if (t.size() == 10 && isDate(t)) return DateBit;
  if (t.size() == 19 && isDate(t) && t[10] == ' ' && isTimeAt(t, 11)) return DateTimeBit;
  return 0;
}

void FieldInference::see(const OneRow& row) {
  // Names are looked up only when the column count differs from that of the current mapping; other
  // rows go by position.
  if (static_cast<int>(byPosition.size()) != row.numberOfColumns) {
    byPosition.clear();
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const QString& name = row.getColName(c);
      auto it = index.constFind(name);
      int at = it == index.constEnd() ? -1 : it.value();
      // A name met for the first time gets a new column at the end, which fixes the order of
      // fields(). A name repeated within one row shares a single column.
      if (at < 0) {
        at = static_cast<int>(columns.size());
        columns.push_back(Column{name});
        index.insert(name, at);
      }
      byPosition.push_back(at);
    }
  }
  for (int c = 0; c < row.numberOfColumns; ++c) {
    Column& column = columns[static_cast<size_t>(byPosition[static_cast<size_t>(c)])];
    const CellValue v = readCell(row.allCol[c], row.getMetaType(c));
    if (v.kind == CellKind::Missing) continue;
    // Seventeen significant digits bring a double back unchanged. A numeric cell of 3.0 becomes
    // "3" and so still counts as an integer.
    QString text = v.kind == CellKind::Text ? cellText(v) : QString::number(v.kind == CellKind::Key ? v.key : v.number, 'g', 17);
    if (text.isNull()) text = QStringLiteral("");
    // Bits are only ever removed: "5" (14) followed by "2.5" (8) leaves 8, Double. An empty text
    // clears them all.
    column.types &= text.isEmpty() ? 0u : typesHolding(text);
    // Tracked even while a narrower type still fits, since a later value may turn the column into
    // V_WString, whose size must cover the earlier values.
    if (text.size() > column.longest) column.longest = text.size();
  }
}

// A column with nothing but missing values still has every bit set and so comes out as Bool.
std::vector<FieldKind> FieldInference::fields() const {
  std::vector<FieldKind> out;
  for (const Column& column : columns) {
    FieldKind f;
    f.name = column.name;
    f.type = FieldType::V_WString;
    for (size_t b = 0; b < sizeof order / sizeof order[0]; ++b) {
      if (column.types & (1u << b)) {
        f.type = order[b];
        break;
      }
    }
    if (f.type == FieldType::V_WString) {
      f.hasSize = true;
      f.size = column.longest < 1 ? 1 : column.longest;
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace extraio
