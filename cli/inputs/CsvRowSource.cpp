// CsvRowSource: libcsv's callbacks collect the fields of whole records from each block read;
// nextRow hands them out one by one, decoding UTF-8 into text cells in a reused RowBuffer.
#include "cli/inputs/CsvRowSource.h"

#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "cli/process/StandardStreams.h"
#include "host/HostUtil.h"
#include "host/TextCellImage.h"

namespace extraio {

namespace {

const size_t blockSize = 256 * 1024;

const unsigned char missingText[1] = {0x80};
const unsigned char emptyText[1] = {0x81};

// RFC 4180 keeps spaces: nothing counts as a space to trim.
int noSpace(unsigned char) { return 0; }

// UTF-8 to UTF-16LE units at out; a byte that starts no well-formed sequence gives U+FFFD.
// Returns the number of units; never more than length.
int decodeUtf8(const unsigned char* s, size_t length, unsigned char* out) {
  int units = 0;
  size_t i = 0;
  while (i < length) {
    unsigned c = s[i];
    unsigned cp;
    size_t need;
    if (c < 0x80) {
      out[0] = static_cast<unsigned char>(c);
      out[1] = 0;
      out += 2;
      ++units;
      ++i;
      continue;
    }
    if (c >= 0xC2 && c < 0xE0) {
      cp = c & 0x1F;
      need = 1;
    } else if (c >= 0xE0 && c < 0xF0) {
      cp = c & 0x0F;
      need = 2;
    } else if (c >= 0xF0 && c < 0xF5) {
      cp = c & 0x07;
      need = 3;
    } else {
      cp = 0xFFFD;
      need = 0;
    }
    bool good = need > 0 && i + need < length;
    if (good) {
      for (size_t k = 1; k <= need; ++k) {
        unsigned t = s[i + k];
        if ((t & 0xC0) != 0x80) {
          good = false;
          break;
        }
        cp = (cp << 6) | (t & 0x3F);
      }
    }
    if (good && ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                 (cp >= 0xD800 && cp < 0xE000)))
      good = false;
    if (!good) {
      cp = 0xFFFD;
      need = 0;
    }
    i += need + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unsigned hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
      out[0] = static_cast<unsigned char>(hi);
      out[1] = static_cast<unsigned char>(hi >> 8);
      out[2] = static_cast<unsigned char>(lo);
      out[3] = static_cast<unsigned char>(lo >> 8);
      out += 4;
      units += 2;
    } else {
      out[0] = static_cast<unsigned char>(cp);
      out[1] = static_cast<unsigned char>(cp >> 8);
      out += 2;
      ++units;
    }
  }
  return units;
}

}  // namespace

CsvRowSource::CsvRowSource(const QStringList& files)
    : files(files),
      fileIndex(-1),
      parserReady(false),
      fileAtEnd(true),
      firstBlock(false),
      recordNumber(0),
      block(blockSize),
      nextRecord(0),
      buffer(64 * 1024),
      totalBytes(0),
      bytesRead(0) {
  for (const QString& name : files)
    if (name != QLatin1String("-")) totalBytes += QFileInfo(name).size();
}

CsvRowSource::~CsvRowSource() {
  if (parserReady) csv_free(&parser);
}

float CsvRowSource::fraction() const {
  if (totalBytes <= 0) return 1.0f;
  return static_cast<float>(static_cast<double>(bytesRead.load()) / static_cast<double>(totalBytes));
}

void CsvRowSource::fail(const QString& message) {
  if (errorText.isEmpty()) errorText = message;
}

void CsvRowSource::onField(void* data, size_t length, void* self) {
  CsvRowSource* source = static_cast<CsvRowSource*>(self);
  source->fields.push_back({source->fieldBytes.size(), length, data == nullptr});
  if (length) source->fieldBytes.append(static_cast<const char*>(data), length);
}

void CsvRowSource::onRecord(int, void* self) {
  CsvRowSource* source = static_cast<CsvRowSource*>(self);
  source->recordEnds.push_back(source->fields.size());
  ++source->recordsParsed;
}

bool CsvRowSource::openFile(int index) {
  if (parserReady) csv_free(&parser);
  parserReady = false;
  file.close();
  fileIndex = index;
  const bool standardInput = files[index] == QLatin1String("-");
  if (standardInput) {
    fileName = QStringLiteral("standard input");
    csvName = QStringLiteral("the CSV on standard input");
  } else {
    const QString path = expandFile(files[index]);
    fileName = QString("file '%1'").arg(path);
    csvName = QString("CSV file '%1'").arg(path);
    file.setFileName(path);
  }
  if (standardInput && standardInputClosed()) {
    fail(standardInputFailure(EBADF));
    return true;
  }
  // Standard input by its descriptor: a read that a signal interrupts is tried again (stdio's getc
  // would spin once an interrupted read left errno at EINTR).
  if (!(standardInput ? file.open(STDIN_FILENO, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly))) {
    fail("Could not open " + fileName);
    return true;
  }
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
    fail(QStringLiteral("Out of memory"));
    return true;
  }
  csv_set_space_func(&parser, noSpace);
  parserReady = true;
  fileAtEnd = false;
  firstBlock = true;
  recordNumber = 0;
  recordsParsed = 0;
  lineNumber = 1;
  recordLine = 1;
  recordBytes = 0;
  pendingError.clear();
  fields.clear();
  fieldBytes.clear();
  recordEnds.clear();
  nextRecord = 0;
  return false;
}

// Feeds a block to libcsv one line at a time, so that the line where each record starts is known.
// Stops at a parse error or at a record over the limit: the records before it are served first,
// then the error ends the rows.
void CsvRowSource::parseBlock(const char* bytes, size_t n) {
  size_t at = 0;
  while (at < n && pendingError.isEmpty()) {
    const void* newline = memchr(bytes + at, '\n', n - at);
    const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) + 1 : n;
    if (parser.pstate == 0) {  // libcsv's ROW_NOT_BEGUN: a record starts here
      recordLine = lineNumber;
      recordBytes = 0;
    }
    recordBytes += end - at;
    if (recordBytes > recordLimit) {
      pendingError = recordError(QString("the record is longer than %1 MiB").arg(recordLimit >> 20));
      return;
    }
    const size_t used = csv_parse(&parser, bytes + at, end - at, onField, onRecord, this);
    bytesRead += static_cast<long long>(end - at);
    if (used != end - at) {
      pendingError = recordError(QString::fromUtf8(csv_strerror(csv_error(&parser))));
      return;
    }
    at = end;
    if (newline) ++lineNumber;
  }
}

// "CSV file '...', record N (line L): what": the record being parsed, by its first line.
QString CsvRowSource::recordError(const QString& what) const {
  return QString("%1, record %2 (line %3): %4").arg(csvName).arg(recordsParsed + 1).arg(recordLine).arg(what);
}

// The fields [first, end) of the next record of the current file; false at its end or on error.
bool CsvRowSource::fetchRecord(size_t* first, size_t* end) {
  while (nextRecord >= recordEnds.size()) {
    // Keep the fields of a record that is not complete yet (libcsv holds only the current field).
    size_t done = recordEnds.empty() ? 0 : recordEnds.back();
    if (done > 0) {
      size_t byteStart = done < fields.size() ? fields[done].offset : fieldBytes.size();
      fields.erase(fields.begin(), fields.begin() + static_cast<long>(done));
      for (Field& f : fields) f.offset -= byteStart;
      fieldBytes.erase(0, byteStart);
    }
    recordEnds.clear();
    nextRecord = 0;
    if (!pendingError.isEmpty()) {
      fail("Could not read " + pendingError);
      return false;
    }
    if (fileAtEnd || failed()) return false;
    qint64 n = file.read(block.data(), static_cast<qint64>(block.size()));
    if (n < 0) {
      fail("Could not read " + fileName);
      return false;
    }
    const char* bytes = block.data();
    if (firstBlock) {
      firstBlock = false;
      if (n >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
          static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bytes += 3;
        n -= 3;
        bytesRead += 3;
      }
    }
    if (n == 0) {
      fileAtEnd = true;
      if (csv_fini(&parser, onField, onRecord, this) != 0)
        pendingError = recordError(QString::fromUtf8(csv_strerror(csv_error(&parser))));
    } else {
      parseBlock(bytes, static_cast<size_t>(n));
    }
  }
  *first = nextRecord == 0 ? 0 : recordEnds[nextRecord - 1];
  *end = recordEnds[nextRecord];
  ++nextRecord;
  ++recordNumber;
  return true;
}

bool CsvRowSource::readHeader() {
  size_t first, end;
  if (!fetchRecord(&first, &end)) {
    fail(csvName + " has no header row");
    return true;
  }
  QVector<QString> header;
  for (size_t i = first; i < end; ++i)
    header.append(QString::fromUtf8(fieldBytes.data() + fields[i].offset,
                                    static_cast<int>(fields[i].length)));
  if (fileIndex == 0) {
    names = header;
    row.setNumberOfColumns(names.size());
    row.setColName(names);
    return false;
  }
  if (header != names) {
    fail(QString("%1 has other columns than '%2'").arg(csvName, expandFile(files[0])));
    return true;
  }
  return false;
}

bool CsvRowSource::start() {
  if (files.isEmpty()) {
    fail(QStringLiteral("No CSV file"));
    return true;
  }
  if (openFile(0)) return true;
  return readHeader();
}

unsigned char* CsvRowSource::textCell(const unsigned char* bytes, size_t length) {
  if (length == 0) return const_cast<unsigned char*>(emptyText);
  if (length > static_cast<size_t>(greatestTextCount - 1)) {
    fail(QString("%1, record %2: a value is too long").arg(csvName).arg(recordNumber));
    return nullptr;
  }
  unsigned char* at = buffer.alloc(static_cast<int>(4 + 2 * length));
  if (!at) {
    fail(QString("%1, record %2: out of memory").arg(csvName).arg(recordNumber));
    return nullptr;
  }
  unsigned char* units = at + 4;
  int count = decodeUtf8(bytes, length, units) + 1;
  unsigned char* cell = units - textPrefixSize(count);
  writeTextPrefix(cell, count);
  return cell;
}

const OneRow* CsvRowSource::nextRow() {
  if (failed() || fileIndex < 0) return nullptr;
  size_t first, end;
  while (!fetchRecord(&first, &end)) {
    if (failed() || fileIndex + 1 >= files.size()) {
      file.close();
      return nullptr;
    }
    if (openFile(fileIndex + 1) || readHeader()) return nullptr;
  }
  size_t width = end - first;
  const int n = names.size();
  if (width != static_cast<size_t>(n)) {
    fail(QString("%1, record %2: %3 fields where the header has %4")
             .arg(csvName)
             .arg(recordNumber)
             .arg(static_cast<qulonglong>(width))
             .arg(n));
    return nullptr;
  }
  buffer.reset();
  unsigned char** cells = row.getAllColForWrite();
  for (int i = 0; i < n; ++i) {
    const Field& f = fields[first + static_cast<size_t>(i)];
    if (f.missing) {
      cells[i] = const_cast<unsigned char*>(missingText);
      continue;
    }
    cells[i] = textCell(reinterpret_cast<const unsigned char*>(fieldBytes.data() + f.offset), f.length);
    if (!cells[i]) return nullptr;
  }
  return &row;
}

}  // namespace extraio
