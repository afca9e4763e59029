// JsonlRowSource: each line scanned as one JSON object, its values kept as texts, then written as
// the text cells of a reused row.
#include "cli/inputs/JsonlRowSource.h"

#include <cstring>
#include <unistd.h>

#include "host/HostUtil.h"
#include "host/TextCellImage.h"

namespace extraio {

namespace {

const unsigned char missingText[1] = {0x80};
const unsigned char emptyText[1] = {0x81};

// A scan over one line's bytes; each step returns false on a syntax error, with why set.
struct Scanner {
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
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (p >= end) return fail("a string without its end");
      const char e = *p++;
      const char* simple = "\"\\/bfnrt";
      const char* mapped = "\"\\/\b\f\n\r\t";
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
      bool isNull;
      if (!value(&ignored, &isNull, depth + 1)) return false;
      blanks();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      return expect(close);
    }
  }
  // One value: its text (a nested value as its JSON text); *isNull for null.
  bool value(QString* out, bool* isNull, int depth) {
    blanks();
    *isNull = false;
    if (p >= end) return fail("a value missing");
    const char c = *p;
    if (c == '"') return string(out);
    if (c == '{' || c == '[') {
      const char* start = p;
      if (!nested(depth)) return false;
      *out = QString::fromUtf8(start, static_cast<int>(p - start));
      return true;
    }
    if (c == 't') return word("true") && (*out = QStringLiteral("true"), true);
    if (c == 'f') return word("false") && (*out = QStringLiteral("false"), true);
    if (c == 'n') return word("null") && (*isNull = true, true);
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
  for (int i = 0; i < names.size(); ++i)
    if (!index.contains(names[i])) index.insert(names[i], i);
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
  columnsClosed = true;
  if (!pending && !failed()) fail(fileName + " has no object");
  return failed();
}

int JsonlRowSource::columnOf(const QString& key) {
  auto it = index.constFind(key);
  if (it != index.constEnd()) return it.value();
  if (fixedColumns) return -1;
  if (columnsClosed) return -2;
  names.append(key);
  index.insert(key, names.size() - 1);
  values.append(QString());
  return names.size() - 1;
}

bool JsonlRowSource::parseLine(const QByteArray& line) {
  Scanner s{line.constData(), line.constData() + line.size()};
  values.fill(QString(), names.size());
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
      bool isNull = false;
      if (!(ok = s.string(&key) && s.expect(':') && s.value(&text, &isNull, 1))) break;
      const int c = columnOf(key);
      if (c == -2) {
        fail(QString("%1, line %2: the key '%3' is not among the first object's keys").arg(fileName).arg(lineNumber).arg(key));
        return false;
      }
      if (c >= 0 && !isNull) values[c] = text.isNull() ? QStringLiteral("") : text;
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
  if (row.numberOfColumns != names.size()) {
    row.setNumberOfColumns(names.size());
    row.setColName(names);
  }
  buffer.reset();
  unsigned char** cells = row.getAllColForWrite();
  for (int i = 0; i < names.size(); ++i) {
    const QString& v = values[i];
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

const OneRow* JsonlRowSource::nextRow() {
  if (fileIndex < 0 || failed()) return nullptr;
  if (!pending && !readObject()) return nullptr;
  pending = false;
  return buildRow();
}

}  // namespace extraio
