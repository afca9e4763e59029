// OutputFile: the target's kind decides between a temporary file with a rename and a direct open.
#include "cli/outputs/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/process/Interrupts.h"
#include "cli/process/StandardStreams.h"

namespace extraio {

namespace {

// The descriptor that a name of an open descriptor stands for (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), or -1. Opening such a name would follow the link to the file
// behind the descriptor (or to a name such as "NAME (deleted)") and lose what it holds.
int descriptorName(const QString& path) {
  if (path == QLatin1String("/dev/stdout")) return STDOUT_FILENO;
  if (path == QLatin1String("/dev/stderr")) return STDERR_FILENO;
  for (const QLatin1String prefix : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
    if (!path.startsWith(prefix)) continue;
    bool ok = false;
    const int fd = path.mid(prefix.size()).toInt(&ok, 10);
    if (ok && fd >= 0 && path.at(prefix.size()).isDigit()) return fd;
  }
  return -1;
}

}  // namespace

QByteArray followLinks(QByteArray path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    QByteArray link(static_cast<int>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
    if (n <= 0 || n >= link.size()) return path;
    link.truncate(static_cast<int>(n));
    if (!link.startsWith('/')) {
      int slash = path.lastIndexOf('/');
      link.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
    }
    path = link;
  }
  return path;
}

OutputFile::~OutputFile() {
  if (stream && !standardOutput) fclose(stream);
  if (tempToken) removeTempFile(tempToken);
}

bool OutputFile::fail(const QString& text, int error) {
  errorText = text + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
  return true;
}

void OutputFile::openStandardOutput() {
  stream = stdout;
  standardOutput = true;
  displayName = QStringLiteral("standard output");
}

bool OutputFile::open(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  displayName = QString("file '%1'").arg(absolute);
  const QString cannot = QString("Could not write file '%1'").arg(absolute);
  const QByteArray encoded = QFile::encodeName(absolute);

  const int descriptor = descriptorName(absolute);
  if (descriptor >= 0) return openDescriptor(descriptor, cannot);

  struct stat st;
  const bool exists = stat(encoded.constData(), &st) == 0;
  // A link loop, a name too long, a component that is no directory: the system's reason. Only a
  // name that is not there (or a link to one) is made new.
  if (!exists && errno != ENOENT) return fail(cannot, errno);
  if (exists && S_ISDIR(st.st_mode)) return fail(cannot, EISDIR);
  // A device must never be replaced by a rename; a file of several names (hard links) is written
  // in place, so that every name keeps it.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    stream = fopen(encoded.constData(), "wb");
    inPlace = stream && S_ISREG(st.st_mode);
    return stream ? false : fail(cannot, errno);
  }

  // A file the user may not write stays protected, as it would be against a direct write.
  if (exists && access(encoded.constData(), W_OK) != 0) return fail(cannot, errno);

  target = followLinks(encoded);
  int slash = target.lastIndexOf('/');
  const QByteArray dir = target.left(slash + 1);
  const QByteArray base = target.mid(slash + 1);
  QByteArray tempPath;
  int fd = makeTempFile(dir + '.' + base + ".extraio-", QByteArray(), &tempToken, &tempPath);
  if (fd < 0) {
    const int error = errno;
    tempToken = 0;
    // A directory where no file may be made (no write permission, immutable) around a file the
    // user may write: that file is written in place, as it would be without the rename.
    if (!exists || (error != EACCES && error != EPERM)) return fail(cannot, error);
    stream = fopen(encoded.constData(), "wb");
    if (!stream) return fail(cannot, errno);
    inPlace = true;
    return false;
  }
  // The file replaced keeps its owner and group (root replacing another user's file) and its
  // permissions, never a set-user-ID or set-group-ID bit; the mode is given at the rename, the
  // temporary file being 0600 until then.
  finalMode = exists ? (st.st_mode & 0777) : (0666 & ~processUmask());
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    int changed = fchown(fd, st.st_uid, st.st_gid);
    (void)changed;  // a user who is not root keeps the file as before: owned by that user
  }
  return adopt(fd, cannot);
}

bool OutputFile::openDescriptor(int descriptor, const QString& cannot) {
  const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return fail(cannot, errno);
  return adopt(fd, cannot);
}

bool OutputFile::adopt(int fd, const QString& cannot) {
  stream = fdopen(fd, "wb");
  if (!stream) {
    int error = errno;
    ::close(fd);
    return fail(cannot, error);
  }
  return false;
}

bool OutputFile::close(bool keep) {
  if (!stream) return false;
  bool failed = false;
  int error = 0;
  if (standardOutput) {
    if (fflush(stream) != 0) {
      failed = true;
      error = errno;
    }
  } else {
    if (ferror(stream) || fflush(stream) != 0) {
      failed = true;
      error = errno;
    }
    if (tempToken && !failed && fchmod(fileno(stream), finalMode) != 0) {
      failed = true;
      error = errno;
    }
    // A file written in place cannot be removed: what a run that keeps nothing wrote is cut off.
    if (inPlace && (!keep || failed) && ftruncate(fileno(stream), 0) != 0 && !failed) {
      failed = true;
      error = errno;
    }
    if (fclose(stream) != 0 && !failed) {
      failed = true;
      error = errno;
    }
  }
  stream = nullptr;
  if (failed) checkBrokenPipe(error);
  if (tempToken) {
    if (keep && !failed && renameTempFile(tempToken, target)) {
      failed = true;
      error = errno;
    }
    removeTempFile(tempToken);  // a no-op after the rename
    tempToken = 0;
  }
  if (failed && standardOutput) {
    errorText = standardOutputFailure(error ? error : EIO);
    return true;
  }
  if (failed) return fail(QString("Could not write to %1").arg(displayName), error ? error : EIO);
  return false;
}

bool makeDirectories(const QString& path, QString* error) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QByteArray encoded = QFile::encodeName(absolute);
  for (int at = 1; at <= encoded.size(); ++at) {
    if (at < encoded.size() && encoded[at] != '/') continue;
    QByteArray part = encoded.left(at);
    struct stat st;
    if (stat(part.constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      *error = QString("Could not make directory '%1': %2").arg(absolute, QString::fromLocal8Bit(strerror(ENOTDIR)));
      return true;
    }
    if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
      *error = QString("Could not make directory '%1': %2").arg(absolute, QString::fromLocal8Bit(strerror(errno)));
      return true;
    }
  }
  return false;
}

bool writeStandardOutput(const QByteArray& bytes) {
  if (fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
          static_cast<size_t>(bytes.size()) ||
      fflush(stdout) != 0) {
    int error = errno;
    checkBrokenPipe(error);
    errno = error;
    return true;
  }
  return false;
}

}  // namespace extraio
