// CertificateSource: the files in turn, each read in blocks and split into lines for PemScanner,
// the raw bytes kept only while the file may still be DER.
#include "cli/inputs/CertificateSource.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "cli/process/Messages.h"
#include "cli/process/StandardStreams.h"
#include "host/HostUtil.h"

namespace extraio {

namespace {

const size_t blockSize = 256 * 1024;
const int longestLine = 64 * 1024;  // a longer line is taken in pieces (no BEGIN line is so long)

}  // namespace

CertificateSource::CertificateSource(const QStringList& files, bool pkcs7, bool fullPem)
    : files(files), pkcs7(pkcs7), fullPem(fullPem), block(blockSize), buffer(64 * 1024) {
  row.setNumberOfColumns(2);
  row.setColName(QVector<QString>{QStringLiteral("File"), QStringLiteral("PEM")});
}

CertificateSource::~CertificateSource() {
  if (fd > STDIN_FILENO) ::close(fd);
}

void CertificateSource::fileFailed(const QString& message, const QString& hint) {
  printMessage(message);
  if (!hint.isEmpty()) printMessage(hint);
  anyFailed = true;
}

// The next file that opens; false when there is none left.
bool CertificateSource::openNext() {
  if (fd > STDIN_FILENO) ::close(fd);
  fd = -1;
  while (++fileIndex < files.size()) {
    const QString& file = files[fileIndex];
    const bool standardInput = file == QLatin1String("-");
    name = standardInput ? QStringLiteral("standard input") : QString("file '%1'").arg(expandFile(file));
    if (standardInput && standardInputClosed()) {
      fileFailed(standardInputFailure(EBADF));
      continue;
    }
    fd = standardInput ? STDIN_FILENO : open(QFile::encodeName(expandFile(file)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fileFailed(QString("Could not open %1").arg(name));
      continue;
    }
    scanner.reset(new PemScanner(pkcs7, fullPem));
    values = 0;
    finished = false;
    sawBegin = false;
    maybeDer = true;
    raw.clear();
    line.clear();
    tail.clear();
    blockAt = blockEnd = 0;
    return true;
  }
  return false;
}

// The next piece of the file: a whole line (lineEnds) or the first longestLine bytes of a longer
// one; false at the end of the file or on a read error (reported).
bool CertificateSource::readPiece(QByteArray* piece, bool* lineEnds) {
  piece->clear();
  for (;;) {
    if (blockAt == blockEnd) {
      ssize_t n;
      do n = read(fd, block.data(), block.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        fileFailed(QString("Could not read %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
        return false;
      }
      if (n == 0) {
        *lineEnds = true;
        return !piece->isEmpty();
      }
      if (maybeDer && raw.isEmpty() && static_cast<unsigned char>(block[0]) != 0x30) maybeDer = false;
      if (maybeDer) {
        if (raw.size() + n > derLimit) maybeDer = false, raw.clear();
        else raw.append(block.data(), static_cast<int>(n));
      }
      blockAt = 0;
      blockEnd = static_cast<size_t>(n);
    }
    const char* from = block.data() + blockAt;
    const void* newline = memchr(from, '\n', blockEnd - blockAt);
    const size_t take = newline ? static_cast<size_t>(static_cast<const char*>(newline) - from) : blockEnd - blockAt;
    const size_t room = static_cast<size_t>(longestLine - piece->size());
    if (take >= room) {
      piece->append(from, static_cast<int>(room));
      blockAt += room;
      *lineEnds = false;
      return true;
    }
    piece->append(from, static_cast<int>(take));
    blockAt += take;
    if (newline) {
      ++blockAt;
      *lineEnds = true;
      return true;
    }
  }
}

// The file has ended: a DER value when no BEGIN line came, else the message of a file of none.
bool CertificateSource::endOfFile(QString* value) {
  const bool standardInput = files[fileIndex] == QLatin1String("-");
  if (!sawBegin) {
    if (maybeDer && startsLikeDer(raw)) {
      *value = derValue(raw, pkcs7, fullPem);
      raw.clear();
      ++values;
      return true;
    }
    fileFailed(standardInput ? QStringLiteral("standard input holds no PEM block and is not DER")
                             : QString("'%1' holds no PEM block and is not DER").arg(files[fileIndex]));
    return false;
  }
  if (values > 0) return false;
  const QString label = pemLabel(pkcs7);
  QString message = standardInput ? QString("No %1 block in standard input").arg(label)
                                  : QString("No %1 block in %2").arg(label, name);
  if (!scanner->labels.isEmpty())
    message += QString(": it holds %1, not %2").arg(blockKinds(scanner->labels), pkcs7 ? "a PKCS#7 bundle" : "a certificate");
  const long long other = pkcs7 ? scanner->certificateBlocks : scanner->bundleBlocks;
  fileFailed(message, other == 0 ? QString()
                      : pkcs7    ? QStringLiteral("the file holds CERTIFICATE blocks: leave out --pkcs7")
                                 : QStringLiteral("the file holds PKCS7 blocks: try --pkcs7"));
  return false;
}

// The next value of the current file; false when the file has no more.
bool CertificateSource::nextValue(QString* value) {
  if (finished) return false;
  QByteArray piece;
  bool lineEnds = true;
  while (readPiece(&piece, &lineEnds)) {
    if (!sawBegin) {
      sawBegin = (tail + piece).contains("-----BEGIN ");
      tail = piece.right(10);
      if (sawBegin) {
        maybeDer = false;
        raw.clear();
      }
    }
    line += piece;
    if (!lineEnds) {
      if (line.size() > longestLine) line = line.right(longestLine);  // a long line is no marker
      continue;
    }
    const bool ended = scanner->addLine(line, value);
    line.clear();
    if (ended) {
      ++values;
      return true;
    }
  }
  if (!line.isEmpty() && scanner->addLine(line, value)) {
    line.clear();
    ++values;
    return true;
  }
  line.clear();
  finished = true;
  return endOfFile(value);
}

const OneRow* CertificateSource::nextRow() {
  QString value;
  for (;;) {
    if (fd < 0 && !openNext()) return nullptr;
    if (nextValue(&value)) break;
    if (fd > STDIN_FILENO) ::close(fd);
    fd = -1;
  }
  buffer.reset();
  unsigned char** cells = row.getAllColForWrite();
  cells[0] = bytesFromQString(&buffer, files[fileIndex]);
  cells[1] = bytesFromQString(&buffer, value);
  if (!cells[0] || !cells[1]) {
    fileFailed(QStringLiteral("out of memory"));
    return nullptr;
  }
  return &row;
}

}  // namespace extraio
