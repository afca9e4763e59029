// JsonlRowSource: each line scanned as one JSON object, its values kept as texts, then written as
// the text cells of a reused row.
#include "cli/inputs/JsonlRowSource.h"

#include <cstring>
#include <unistd.h>

#include "host/HostUtil.h"
#include "host/TextCellImage.h"

namespace extraio {

namespace {

// Turns lines of JSON into rows of cells. start() opens the first file and, unless columns are
// given or may grow, reads one object to learn them; nextRow() then hands out that pending object
// or has readObject() fetch the next one. parseLine() runs a Scanner over the line and keeps the
// values as texts, with their kinds, in vectors indexed by column, from which buildRow() fills the
// one shared row. The first error recorded by fail() stops all later reading, and a returned row
// holds only until the next nextRow() call.
const unsigned char missingText[1] = {0x80};
// Empty and missing text cells point at these two static bytes and take no buffer space; being
// const, they must not be written through the row's pointers.
const unsigned char emptyText[1] = {0x81};

// A scan over one line's bytes; each step returns false on a syntax error, with why set.
struct Scanner {
  using Kind = JsonlRowSource::Kind;
  const char* p;
  const char* end;
  const char* why = nullptr;

  void blanks() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  }
  bool expect(char c) {
    blanks();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    why = "unexpected character";
    return false;
  }
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool string(QString* out) {
    if (!expect('"')) return false;
    QByteArray bytes;
    QString text;
    for (;;) {
      if (p >= end) return fail("a string without its end");
      const char c = *p++;
      if (c == '"') break;
      // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative and
      // refused as a control character.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (p >= end) return fail("a string without its end");
      const char e = *p++;
      const char* simple = "\"\\/bfnrt";
      const char* mapped = "\"\\/\b\f\n\r\t";
      // strchr also finds the terminating zero, hence the test of e. The two tables run in
      // parallel: for \n, at - simple is 5 and mapped[5] is the line feed.
      if (const char* at = e ? std::strchr(simple, e) : nullptr) {
        bytes += mapped[at - simple];
        continue;
      }
      if (e != 'u' || end - p < 4) return fail("a bad escape in a string");
      int unit = 0;
      for (int i = 0; i < 4; ++i) {
        const int h = hex(p[i]);
        if (h < 0) return fail("a bad escape in a string");
        unit = unit * 16 + h;
      }
      p += 4;
      text += QString::fromUtf8(bytes);
      bytes.clear();
      text += QChar(static_cast<ushort>(unit));  // surrogates pair up as they come
    }
    *out = text + QString::fromUtf8(bytes);
    return true;
  }
  // Checks the JSON grammar and keeps the literal as written, so 1.50 stays "1.50". After a
  // leading 0 no further digit is taken: of 01 the 1 is left over, and the caller then fails on
  // it.
  bool number(QString* out) {
    const char* start = p;
    if (p < end && *p == '-') ++p;
    if (p >= end || !(*p >= '0' && *p <= '9')) return fail("a bad number");
    if (*p == '0') ++p;
    else while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p < end && *p == '.') {
      ++p;
      if (p >= end || !(*p >= '0' && *p <= '9')) return fail("a bad number");
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (p >= end || !(*p >= '0' && *p <= '9')) return fail("a bad number");
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    *out = QString::fromLatin1(start, static_cast<int>(p - start));
    return true;
  }
  bool word(const char* w) {
    const size_t n = std::strlen(w);
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, w, n) != 0) return fail("unexpected character");
    p += n;
    return true;
  }
  // An object or array inside a value, skipped whole (strings respected); depth-limited.
  bool nested(int depth) {
    // parseLine starts at depth 1 and each level adds one, so 512 nested levels pass and the 513th
    // fails. The limit keeps a line of many brackets from exhausting the stack through recursion.
    if (depth > 512) return fail("values nested too deeply");
    const char close = *p == '{' ? '}' : ']';
    ++p;
    blanks();
    if (p < end && *p == close) {
      ++p;
      return true;
    }
    for (;;) {
      if (close == '}') {
        QString key;
        if (!string(&key) || !expect(':')) return false;
      }
      QString ignored;
      Kind kind;
      if (!value(&ignored, &kind, depth + 1)) return false;
      blanks();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      return expect(close);
    }
  }
  // One value: its text (a nested value as its JSON text) and kind.
  bool value(QString* out, Kind* kind, int depth) {
    blanks();
    *kind = Kind::Text;
    if (p >= end) return fail("a value missing");
    const char c = *p;
    if (c == '"') return string(out);
    if (c == '{' || c == '[') {
      const char* start = p;
      if (!nested(depth)) return false;
      *out = QString::fromUtf8(start, static_cast<int>(p - start));
      return true;
    }
    *kind = c == 'n' ? Kind::Null : c == 't' || c == 'f' ? Kind::Bool : Kind::Number;
    if (c == 't') return word("true") && (*out = QStringLiteral("true"), true);
    if (c == 'f') return word("false") && (*out = QStringLiteral("false"), true);
    if (c == 'n') return word("null");
    return number(out);
  }
  bool fail(const char* text) {
    why = text;
    return false;
  }
};

}  // namespace

JsonlRowSource::JsonlRowSource(const QStringList& files, const QVector<QString>& columns, bool growColumns)
    : files(files), growColumns(growColumns), fixedColumns(!columns.isEmpty()), names(columns), buffer(64 * 1024) {
  // Of two given columns with the same name the first gets the values; the second stays missing in
  // every row.
  for (int i = 0; i < names.size(); ++i)
    if (!index.contains(names[i])) index.insert(names[i], i);
  metas.fill(MetaText, names.size());
}

void JsonlRowSource::fail(const QString& message) {
  if (errorText.isEmpty()) errorText = message;
}

bool JsonlRowSource::openFile(int i) {
  file.close();
  fileIndex = i;
  lineNumber = 0;
  const bool standardInput = files[i] == QLatin1String("-");
  fileName = standardInput ? QStringLiteral("the JSONL on standard input")
                           : QString("JSONL file '%1'").arg(expandFile(files[i]));
  if (!standardInput) file.setFileName(expandFile(files[i]));
  if (standardInput ? file.open(STDIN_FILENO, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly)) return false;
  fail("Could not open " + (standardInput ? QStringLiteral("standard input") : QString("file '%1'").arg(file.fileName())));
  return true;
}

bool JsonlRowSource::start() {
  if (files.isEmpty()) {
    fail(QStringLiteral("No JSONL file"));
    return true;
  }
  if (openFile(0)) return true;
  if (fixedColumns || growColumns) return false;
  pending = readObject();
  // Set only after the first object is read: until then columnOf() adds its keys, from here on a
  // new key is an error.
  columnsClosed = true;
  // The first object's values give the columns their kinds: numbers, true/false keys, texts.
  for (int c = 0; c < names.size(); ++c) {
    // A null in the first object matches neither test, so its column stays text.
    if (kinds[c] == Kind::Number && !beyondDoubles(values[c])) metas[c] = MetaNumber;
    if (kinds[c] == Kind::Bool) metas[c] = MetaKey;
  }
  if (!pending && !failed()) fail(fileName + " has no object");
  return failed();
}

int JsonlRowSource::columnOf(const QString& key) {
  auto it = index.constFind(key);
  if (it != index.constEnd()) return it.value();
  // -1 tells parseLine to drop the value, -2 to stop with an error.
  if (fixedColumns) return -1;
  if (columnsClosed) return -2;
  // names, index, values, kinds and metas have to grow together, since one column number serves
  // them all.
  names.append(key);
  index.insert(key, names.size() - 1);
  values.append(QString());
  kinds.append(Kind::Null);
  metas.append(MetaText);
  return names.size() - 1;
}

bool JsonlRowSource::parseLine(const QByteArray& line) {
  Scanner s{line.constData(), line.constData() + line.size()};
  // Everything starts as missing, so a key the object lacks needs no further step and nothing is
  // left over from the line before.
  values.fill(QString(), names.size());
  kinds.fill(Kind::Null, names.size());
  if (!s.expect('{')) {
    fail(QString("%1, line %2: not a JSON object").arg(fileName).arg(lineNumber));
    return false;
  }
  s.blanks();
  bool ok = true;
  if (s.p < s.end && *s.p == '}') {
    ++s.p;
  } else {
    for (;;) {
      QString key, text;
      Kind kind = Kind::Null;
      if (!(ok = s.string(&key) && s.expect(':') && s.value(&text, &kind, 1))) break;
      const int c = columnOf(key);
      if (c == -2) {
        fail(QString("%1, line %2: the key '%3' is not among the first object's keys").arg(fileName).arg(lineNumber).arg(key));
        return false;
      }
      if (c >= 0 && kind != Kind::Null) {
        // In values a null QString means missing, so an empty JSON string is stored as an empty
        // but non-null one.
        values[c] = text.isNull() ? QStringLiteral("") : text;
        kinds[c] = kind;
      }
      s.blanks();
      if (s.p < s.end && *s.p == ',') {
        ++s.p;
        continue;
      }
      ok = s.expect('}');
      break;
    }
  }
  s.blanks();
  if (ok && s.p != s.end) ok = s.fail("more after the object");
  if (!ok) fail(QString("%1, line %2: %3").arg(fileName).arg(lineNumber).arg(QLatin1String(s.why)));
  return ok;
}

bool JsonlRowSource::readObject() {
  for (;;) {
    if (failed()) return false;
    // A file that has ended gives way to the next. The last one is closed, so a further call comes
    // here again and returns false.
    if (file.atEnd() || !file.isOpen()) {
      if (fileIndex + 1 >= files.size()) {
        file.close();
        return false;
      }
      if (openFile(fileIndex + 1)) return false;
      continue;
    }
    QByteArray line = file.readLine();
    if (line.isEmpty() && file.error() != QFileDevice::NoError) {
      fail("Could not read " + fileName);
      return false;
    }
    ++lineNumber;
    if (line.trimmed().isEmpty()) continue;
    return parseLine(line);
  }
}

const OneRow* JsonlRowSource::buildRow() {
  // True when the first row brings columns and again whenever growColumns has added one; comparing
  // counts is enough because columns are only appended.
  if (row.numberOfColumns != names.size()) {
    row.setNumberOfColumns(names.size());
    row.setColName(names);
    for (int i = 0; i < names.size(); ++i) row.setMetaType(i, MetaInfo(metas[i], metas[i] == MetaKey ? 4 : 8));
  }
  buffer.reset();
  unsigned char** cells = row.getAllColForWrite();
  for (int i = 0; i < names.size(); ++i) {
    const QString& v = values[i];
    if (metas[i] != MetaText) {
      if (!(cells[i] = numberCell(i))) return nullptr;
      continue;
    }
    // Tested before isEmpty(), which is true for a null QString as well.
    if (v.isNull()) {
      cells[i] = const_cast<unsigned char*>(missingText);
      continue;
    }
    if (v.isEmpty()) {
      cells[i] = const_cast<unsigned char*>(emptyText);
      continue;
    }
    if (v.size() > greatestTextCount - 1) {
      fail(QString("%1, line %2: a value is too long").arg(fileName).arg(lineNumber));
      return nullptr;
    }
    // The prefix varies in size, so 4 bytes are kept free before the text and the prefix is put
    // right against it. For "abc" 10 bytes are taken and the text sits at 4 to 9; a prefix of 1
    // byte would make the cell start at 3.
    unsigned char* at = buffer.alloc(4 + 2 * v.size());
    if (!at) {
      fail(QString("%1, line %2: out of memory").arg(fileName).arg(lineNumber));
      return nullptr;
    }
    std::memcpy(at + 4, v.utf16(), 2 * static_cast<size_t>(v.size()));
    unsigned char* cell = at + 4 - textPrefixSize(v.size() + 1);
    writeTextPrefix(cell, v.size() + 1);
    cells[i] = cell;
  }
  return &row;
}

bool JsonlRowSource::beyondDoubles(const QString& number) {
  if (number.contains(QLatin1Char('.')) || number.contains(QLatin1Char('e')) || number.contains(QLatin1Char('E')))
    return false;
  // 9007199254740992 is 2^53 and passes, 9007199254740993 does not. An integer too large for 64
  // bits leaves ok false and counts as beyond.
  bool ok = false;
  const qlonglong v = number.toLongLong(&ok);
  return !ok || v > (1LL << 53) || v < -(1LL << 53);
}

unsigned char* JsonlRowSource::numberCell(int column) {
  const Kind kind = kinds[column];
  const bool number = metas[column] == MetaNumber;
  unsigned char* cell = buffer.alloc(8);
  if (!cell) {
    fail(QString("%1, line %2: out of memory").arg(fileName).arg(lineNumber));
    return nullptr;
  }
  if (kind == Kind::Null) {
    std::memset(cell, 0xFF, number ? 8 : 4);  // the missing number or key
    return cell;
  }
  const char* what = number ? "numbers" : "true and false";
  if (number ? kind != Kind::Number : kind != Kind::Bool) {
    fail(QString("%1, line %2: the column '%3' holds %4 (as in the first object), not %5; give it a field "
                 "(--field or --fields) to take both").arg(fileName).arg(lineNumber).arg(names[column], QLatin1String(what), values[column]));
    return nullptr;
  }
  if (!number) {
    const quint32 key = values[column] == QLatin1String("true") ? 1 : 0;
    std::memcpy(cell, &key, 4);
    return cell;
  }
  // start() makes a column whose first value is like this a text column, so only a later object
  // can get here; it ends the rows with an error rather than a rounded number.
  if (beyondDoubles(values[column])) {
    fail(QString("%1, line %2: the number %3 of column '%4' is an integer beyond 2^53, which a double would "
                 "change; give the column a field (--field %4:Int64)").arg(fileName).arg(lineNumber).arg(values[column], names[column]));
    return nullptr;
  }
  const double d = values[column].toDouble();
  std::memcpy(cell, &d, 8);
  return cell;
}

const OneRow* JsonlRowSource::nextRow() {
  if (fileIndex < 0 || failed()) return nullptr;
  if (!pending && !readObject()) return nullptr;
  pending = false;
  return buildRow();
}

}  // namespace extraio
