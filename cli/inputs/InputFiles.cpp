// InputFiles: stat-based checks, the same-file test and the spool copy loop.
#include "cli/inputs/InputFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/process/Interrupts.h"
#include "cli/process/StandardStreams.h"
#include "host/HostUtil.h"

namespace extraio {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(strerror(error)); }

// Whether path is a regular file ("-" standard input, an empty path standard output), with its
// stat in *st. Inputs are expanded as the actions expand them; outputs are taken as they stand.
bool regularFile(const QString& path, bool input, struct stat* st) {
  int result;
  if (input && path == QLatin1String("-"))
    result = fstat(STDIN_FILENO, st);
  else if (!input && path.isEmpty())
    result = fstat(STDOUT_FILENO, st);
  else
    result = stat(QFile::encodeName(input ? expandFile(path) : path).constData(), st);
  // st is filled only when the call succeeded, so the result has to be tested first. A path that
  // does not exist counts as not regular, so an output still to be created never matches an input.
  return result == 0 && S_ISREG(st->st_mode);
}

}  // namespace

bool readsStandardInput(const QString& path) {
  if (path == QLatin1String("-")) return true;
  struct stat in, named;
  // Standard input redirected from a regular file stops here, so even /dev/stdin then gives false;
  // "-" was already answered above.
  if (fstat(STDIN_FILENO, &in) != 0 || !(S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode))) return false;
  if (stat(QFile::encodeName(expandFile(path)).constData(), &named) != 0) return false;
  // An inode number is unique only within its device, so both have to match.
  return in.st_dev == named.st_dev && in.st_ino == named.st_ino;
}

QString inputName(const QString& path) {
  return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

InputState checkInput(const QString& path, QString* message) {
  if (path == QLatin1String("-")) return InputState::Stream;
  const QString name = expandFile(path);
  const QByteArray encoded = QFile::encodeName(name);
  struct stat st;
  if (stat(encoded.constData(), &st) != 0) {
    *message = QString("'%1': %2").arg(name, reason(errno));
    return InputState::Unreadable;
  }
  if (S_ISDIR(st.st_mode)) {
    *message = QString("'%1' is a directory").arg(name);
    return InputState::Directory;
  }
  // Has to come before the open below: opening a FIFO for reading blocks until a writer appears.
  if (!S_ISREG(st.st_mode)) return InputState::Stream;
  // stat needs no read permission on the file itself, so only a trial open shows whether it can be
  // read.
  int fd = open(encoded.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *message = QString("'%1': %2").arg(name, reason(errno));
    return InputState::Unreadable;
  }
  close(fd);
  return InputState::Readable;
}

// Stats the inputs once, then compares each output with them and stops at the first match.
// inputStats and inputNames grow together, so index i means the same input in both. Device and
// inode catch what comparing names would miss: a.csv and ./a.csv, or two hard links.
bool findSameFile(const QStringList& outputs, const QStringList& inputs, QString* output, QString* input) {
  std::vector<struct stat> inputStats;
  QStringList inputNames;
  for (const QString& in : inputs) {
    struct stat st;
    if (regularFile(in, true, &st)) {
      inputStats.push_back(st);
      inputNames.append(in);
    }
  }
  for (const QString& out : outputs) {
    struct stat st;
    if (!regularFile(out, false, &st)) continue;
    for (size_t i = 0; i < inputStats.size(); ++i) {
      if (inputStats[i].st_dev == st.st_dev && inputStats[i].st_ino == st.st_ino) {
        *output = out;
        *input = inputName(inputNames[static_cast<int>(i)]);
        return true;
      }
    }
  }
  return false;
}

bool readWholeInput(const QString& path, QByteArray* bytes, QString* error) {
  QFile file;
  QString name;
  bool opened;
  if (path == QLatin1String("-") && standardInputClosed()) {
    *error = standardInputFailure(EBADF);
    return true;
  }
  if (path == QLatin1String("-")) {
    name = QStringLiteral("standard input");
    opened = file.open(stdin, QIODevice::ReadOnly);
  } else {
    name = expandFile(path);
    file.setFileName(name);
    opened = file.open(QIODevice::ReadOnly);
  }
  if (!opened) {
    *error = QString("Could not open file '%1'").arg(name);
    return true;
  }
  *bytes = file.readAll();
  // readAll has no failure result of its own and returns what it got until then, so the error is
  // asked for afterwards; on failure *bytes may hold part of the input.
  if (file.error() != QFileDevice::NoError) {
    *error = QString("Could not read %1: %2").arg(path == QLatin1String("-") ? name : "'" + name + "'",
                                                   file.errorString());
    return true;
  }
  return false;
}

QString SpooledInput::sourceName() const {
  return source == QLatin1String("-") ? source : expandFile(source);
}

SpooledInput::~SpooledInput() {
  if (fd >= 0) close(fd);
  // A token of 0 means nothing was made; create() puts it back to 0 on failure so that nothing is
  // removed here.
  if (token) removeTempFile(token);
}

bool fitsXmlAttribute(const QString& text) {
  for (QChar c : text) {
    const ushort u = c.unicode();
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) return false;
  }
  return true;
}

bool SpooledInput::create() {
  QByteArray prefix = QFile::encodeName(QDir::tempPath()) + "/extraio-";
  QByteArray path;
  if (how == StandIn::Link) {
    if (makeTempLink(prefix, "." + suffix.toUtf8(), QFile::encodeName(expandFile(source)), &token, &path)) {
      errorText = QString("Could not make a link in '%1': %2").arg(QDir::tempPath(), reason(errno));
      token = 0;
      return true;
    }
    filePath = QFile::decodeName(path);
    return false;
  }
  fd = makeTempFile(prefix, "." + suffix.toUtf8(), &token, &path);
  if (fd < 0) {
    errorText = QString("Could not make a temporary file in '%1': %2").arg(QDir::tempPath(), reason(errno));
    token = 0;
    return true;
  }
  // Closed until fill(), so that many spooled inputs hold no open files while they wait.
  close(fd);
  fd = -1;
  filePath = QFile::decodeName(path);
  return false;
}

bool SpooledInput::fill() {
  if (how == StandIn::Link) return false;
  const bool standardInput = source == QLatin1String("-");
  if (standardInput && standardInputClosed()) {
    errorText = standardInputFailure(EBADF);
    return true;
  }
  const QString name = standardInput ? QStringLiteral("standard input") : "'" + expandFile(source) + "'";
  int in = standardInput ? STDIN_FILENO : open(QFile::encodeName(expandFile(source)).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    errorText = QString("Could not read %1: %2").arg(name, reason(errno));
    return true;
  }
  // Without O_CREAT the file has to exist already, so create() must have succeeded first.
  fd = open(QFile::encodeName(filePath).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    errorText = QString("Could not write temporary file '%1': %2").arg(filePath, reason(errno));
    if (!standardInput) close(in);
    return true;
  }
  std::vector<char> block(1 << 20);
  bool failed = false;
  for (;;) {
    ssize_t n = read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      errorText = QString("Could not read %1: %2").arg(name, reason(errno));
      failed = true;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked: with n = 1000 and w = 600, done becomes 600 and the
    // next turn offers the other 400.
    for (ssize_t done = 0; done < n && !failed;) {
      ssize_t w = write(fd, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        errorText = QString("Could not write temporary file '%1': %2").arg(filePath, reason(errno));
        failed = true;
        break;
      }
      done += w;
    }
    if (failed) break;
  }
  if (!standardInput) close(in);
  // Some file systems report a failed write only at close, so its result counts too. fd goes back
  // to -1 at once, or the destructor would close that number a second time.
  int closed = close(fd);
  fd = -1;
  if (!failed && closed != 0) {
    errorText = QString("Could not write temporary file '%1': %2").arg(filePath, reason(errno));
    failed = true;
  }
  return failed;
}

}  // namespace extraio
