// CertificateSource: the certificates of PEM and DER files (the PKCS#7 bundles in PKCS#7 mode) as
// the rows of an action's input, columns File and PEM (see CertificateFiles.h for the values).
// Each file is read as a stream, a piece at a time, and a value is handed out as soon as its END
// line is read: memory holds one value, whatever the size of the file ("-" is standard input).
// A file without a BEGIN line is one DER value, held whole (at most 256 MiB).
//
// The files are those the caller's checks let through (see InputFiles.h). A file that cannot be
// read, or that holds no value, gets its message when its turn comes (with a hint when it holds
// blocks of the other mode) and is left out; failed() then tells the run to end with status 1.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/inputs/CertificateFiles.h"
#include "host/ActionItem.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace extraio {

class CertificateSource : public RowSource {
 public:
  CertificateSource(const QStringList& files, bool pkcs7, bool fullPem);
  ~CertificateSource() override;
  CertificateSource(const CertificateSource&) = delete;
  CertificateSource& operator=(const CertificateSource&) = delete;

  const OneRow* nextRow() override;
  // The input (index into the files) of the last row handed out.
  int fileNumber() const { return fileIndex; }
  bool failed() const { return anyFailed; }
  // For tests: the most bytes that one DER file may hold (default 256 MiB).
  void setDerLimit(long long bytes) { derLimit = bytes; }

 private:
  bool openNext();
  bool nextValue(QString* value);
  bool readPiece(QByteArray* piece, bool* lineEnds);
  bool endOfFile(QString* value);
  void fileFailed(const QString& message, const QString& hint = QString());

  QStringList files;
  bool pkcs7;
  bool fullPem;
  int fileIndex = -1;
  int fd = -1;
  QString name;  // the current file in messages: "file '/abs/path'" or "standard input"
  std::unique_ptr<PemScanner> scanner;
  long long values = 0;  // of the current file
  bool finished = false;  // the current file has been read to its end
  bool sawBegin = false;
  bool maybeDer = false;  // no BEGIN line yet and the file starts with a SEQUENCE: raw is kept
  QByteArray raw;
  QByteArray line;        // the line being read, until its line feed
  QByteArray tail;        // the end of the previous piece, to find "-----BEGIN " across pieces
  std::vector<char> block;
  size_t blockAt = 0, blockEnd = 0;
  long long derLimit = 256LL << 20;
  bool anyFailed = false;
  OneRow row;
  RowBuffer buffer;
};

}  // namespace extraio
