// CsvRowSource: feeds the rows of CSV files (RFC 4180, UTF-8, header row) to an action's input
// pin, streaming them through libcsv in blocks so that a file of any size takes little memory.
// Every column is text: an empty unquoted field is the missing value, a quoted "" the empty text,
// and spaces are kept as they stand. Several files are read one after the other and must share
// the first file's header. A read or parse error ends the rows early (after the records before
// it) and is kept in error(), naming the record and the line where it starts; so does a record
// longer than 256 MiB, the most that one record may hold in memory.
// "-" as a file is standard input.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <csv.h>
#include <string>
#include <vector>

#include "host/ActionItem.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace extraio {

class CsvRowSource : public RowSource {
 public:
  explicit CsvRowSource(const QStringList& files);
  ~CsvRowSource() override;

  // Opens the first file and reads its header; true on failure (error() says why).
  bool start();
  const OneRow* nextRow() override;

  bool failed() const { return !errorText.isEmpty(); }
  const QString& error() const { return errorText; }
  const QVector<QString>& header() const { return names; }
  // Index of the file that the last row came from (in the order of the files given).
  int fileNumber() const { return fileIndex; }
  // Share of the input bytes read so far, 0 to 1; may be read from another thread.
  float fraction() const;
  // For tests: the arena of the text cells (RowBuffer::failRequest).
  RowBuffer& arena() { return buffer; }
  // The longest record taken, in bytes of the input (default 256 MiB); a longer one ends the
  // rows with an error naming it. For tests, which try a smaller one.
  void setRecordLimit(size_t bytes) { recordLimit = bytes; }

 private:
  struct Field {
    size_t offset;
    size_t length;
    bool missing;
  };

  bool openFile(int index);
  bool fetchRecord(size_t* first, size_t* end);
  void parseBlock(const char* bytes, size_t n);
  QString recordError(const QString& what) const;
  bool readHeader();
  void fail(const QString& message);
  unsigned char* textCell(const unsigned char* bytes, size_t length);

  static void onField(void* data, size_t length, void* self);
  static void onRecord(int terminator, void* self);

  QStringList files;
  int fileIndex;
  QFile file;
  QString fileName;  // the current file in messages: "file '/abs/path'", "standard input"
  QString csvName;   // "CSV file '/abs/path'", "the CSV on standard input"
  csv_parser parser;
  bool parserReady;
  bool fileAtEnd;
  bool firstBlock;
  long long recordNumber;   // records handed out from the current file (the header is 1)
  long long recordsParsed = 0;  // records that libcsv has ended in the current file
  long long lineNumber = 1;     // the line being fed to libcsv, 1-based
  long long recordLine = 1;     // the line where the record being parsed starts
  size_t recordBytes = 0;       // the input bytes of the record being parsed, so far
  QString pendingError;         // a parse error, given once the records before it are out
  size_t recordLimit = size_t(256) << 20;
  std::vector<char> block;

  std::string fieldBytes;
  std::vector<Field> fields;
  std::vector<size_t> recordEnds;
  size_t nextRecord;

  QVector<QString> names;
  OneRow row;
  RowBuffer buffer;
  QString errorText;
  long long totalBytes;
  std::atomic<long long> bytesRead;
};

}  // namespace extraio
