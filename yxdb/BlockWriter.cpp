// The .yxdb file of WriteAlteryx: a temporary file beside the target, its blocks and index, the
// header rewritten last, and the rename into place.
#include "yxdb/BlockWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char title[] = "Alteryx Database File";
const uint32_t fileIdentifier = 0x00440204;  // no spatial index
const int64_t headerBytes = 512;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

template <typename T>
void put(unsigned char* header, int offset, T value) {
  std::memcpy(header + offset, &value, sizeof(T));
}

void makeHeader(unsigned char* header, uint32_t metadataUnits, int64_t indexPosition, int64_t records,
                bool compressed) {
  std::memset(header, 0, headerBytes);
  std::memcpy(header, title, sizeof title - 1);
  put<uint32_t>(header, 64, fileIdentifier);
  put<uint32_t>(header, 68, uint32_t(std::time(nullptr)));
  put<uint32_t>(header, 80, metadataUnits);
  put<int64_t>(header, 96, indexPosition);
  put<int64_t>(header, 104, records);
  put<uint32_t>(header, 112, compressed ? 1u : 0u);
}

// The process's file mode creation mask, read without changing it (umask() would, for every
// thread at once); the usual 022 when it cannot be read.
mode_t creationMask() {
  FILE* f = std::fopen("/proc/self/status", "r");
  unsigned mask = 022;
  if (!f) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  std::fclose(f);
  return mode_t(mask);
}

}  // namespace

BlockWriter::~BlockWriter() { release(); }

void BlockWriter::release() {
  abandon();
  std::free(block);
  std::free(packed);
  std::free(groupStarts);
  block = packed = nullptr;
  groupStarts = nullptr;
  groups = groupCapacity = 0;
}

bool BlockWriter::open(const QString& target, bool compress, const QString& metadata, QString* error) {
  abandon();
  targetPath = target;
  compressed = compress;
  used = 0;
  groups = 0;
  recordCount = 0;
  if (!block) block = static_cast<unsigned char*>(std::malloc(blockBytes));
  if (!packed) packed = static_cast<unsigned char*>(std::malloc(blockBytes));
  if (!block || !packed) {
    *error = QStringLiteral("Error: out of memory while opening file '%1'").arg(target);
    return false;
  }
  const QFileInfo info(target);
  QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() +
                                         QLatin1String(".XXXXXX"));
  // mkostemp makes the file with O_CREAT | O_EXCL and mode 0600.
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = QStringLiteral("Could not create a temporary file beside '%1': %2").arg(target, systemError());
    return false;
  }
  tempPath = QFile::decodeName(pattern);
  position = 0;

  metadataUnits = uint32_t(metadata.size() + 1);
  unsigned char header[headerBytes];
  makeHeader(header, metadataUnits, 0, 0, compressed);
  QByteArray text(reinterpret_cast<const char*>(metadata.utf16()), 2 * metadata.size());
  text.append("\0\0", 2);
  return writeAll(header, headerBytes, error) && writeAll(text.constData(), size_t(text.size()), error);
}

bool BlockWriter::writeAll(const void* bytes, size_t n, QString* error) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *error = QStringLiteral("Could not write file '%1': %2").arg(tempPath, systemError());
      return false;
    }
    p += w;
    n -= size_t(w);
    position += w;
  }
  return true;
}

// A stored block when LZF would not make the data smaller (lzf_compress gives 0 when its output
// does not fit the room it is given: one byte less than the data).
bool BlockWriter::flushBlock(QString* error) {
  if (used == 0) return true;
  uint32_t word = uint32_t(used);
  const void* payload = block;
  size_t n = used;
  if (compressed) {
    const unsigned packedBytes = lzf_compress(block, unsigned(used), packed, unsigned(used - 1));
    if (packedBytes > 0) {
      word = packedBytes;
      payload = packed;
      n = packedBytes;
    } else {
      word |= 0x80000000u;
    }
  }
  used = 0;
  return writeAll(&word, 4, error) && writeAll(payload, n, error);
}

bool BlockWriter::addGroupStart(QString* error) {
  if (!flushBlock(error)) return false;
  if (groups == groupCapacity) {
    const size_t capacity = groupCapacity ? 2 * groupCapacity : 16;
    void* grown = std::realloc(groupStarts, capacity * sizeof(int64_t));
    if (!grown) {
      *error = QStringLiteral("Error: out of memory at line %1").arg(recordCount);
      return false;
    }
    groupStarts = static_cast<int64_t*>(grown);
    groupCapacity = capacity;
  }
  groupStarts[groups++] = position;
  return true;
}

bool BlockWriter::addRecord(const unsigned char* bytes, size_t n, QString* error) {
  if (recordCount % groupRecords == 0 && !addGroupStart(error)) return false;
  while (n > 0) {
    const size_t room = blockBytes - used;
    const size_t part = n < room ? n : room;
    std::memcpy(block + used, bytes, part);
    used += part;
    bytes += part;
    n -= part;
    if (used == blockBytes && !flushBlock(error)) return false;
  }
  ++recordCount;
  return true;
}

bool BlockWriter::finish(QString* error) {
  if (!flushBlock(error)) return false;
  const int64_t indexPosition = position;
  const uint32_t count = uint32_t(groups);
  if (!writeAll(&count, 4, error) || !writeAll(groupStarts, groups * sizeof(int64_t), error)) return false;
  unsigned char header[headerBytes];
  makeHeader(header, metadataUnits, indexPosition, recordCount, compressed);
  if (::pwrite(fd, header, headerBytes, 0) != headerBytes) {
    *error = QStringLiteral("Could not write file '%1': %2").arg(tempPath, systemError());
    return false;
  }
  struct stat existing;
  const mode_t mode = ::stat(QFile::encodeName(targetPath).constData(), &existing) == 0
                          ? (existing.st_mode & 07777)
                          : (0666 & ~creationMask());
  if (::fchmod(fd, mode) != 0 || ::close(fd) != 0) {
    fd = -1;
    *error = QStringLiteral("Could not write file '%1': %2").arg(tempPath, systemError());
    return false;
  }
  fd = -1;
  if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(targetPath).constData()) != 0) {
    *error = QStringLiteral("Could not rename '%1' to '%2': %3").arg(tempPath, targetPath, systemError());
    ::unlink(QFile::encodeName(tempPath).constData());
    tempPath.clear();
    return false;
  }
  tempPath.clear();
  return true;
}

void BlockWriter::abandon() {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!tempPath.isEmpty()) {
    ::unlink(QFile::encodeName(tempPath).constData());
    tempPath.clear();
  }
}
