// The .yxdb file of WriteAlteryx: a temporary file beside the target, its blocks (compressed and
// written by the writer's thread) and index, the header rewritten last, and the rename into place.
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
#include <system_error>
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
  for (Slot& s : slot) {
    std::free(s.data);
    s = Slot();
  }
  std::free(packed);
  std::free(groupStarts);
  packed = nullptr;
  groupStarts = nullptr;
  groups = groupCapacity = 0;
}

bool BlockWriter::open(const QString& target, bool compress, const QString& metadata, QString* error) {
  abandon();
  targetPath = target;
  compressed = compress;
  groups = 0;
  recordCount = 0;
  filling = nextToWrite = 0;
  groupPending = false;
  workerFailed = stopping = false;
  workerError.clear();
  for (Slot& s : slot) {
    if (!s.data) s.data = static_cast<unsigned char*>(std::malloc(blockBytes));
    s.used = 0;
    s.groupStart = s.queued = false;
  }
  if (!packed) packed = static_cast<unsigned char*>(std::malloc(blockBytes));
  for (const Slot& s : slot) {
    if (!s.data || !packed) {
      *error = QStringLiteral("Error: out of memory while opening file '%1'").arg(target);
      return false;
    }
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
  if (!writeAll(header, headerBytes, error) || !writeAll(text.constData(), size_t(text.size()), error)) return false;
  // Without a thread of its own the writer still works, in the action's thread.
  try {
    worker = std::thread(&BlockWriter::workerLoop, this);
    running = true;
  } catch (const std::system_error&) {
    running = false;
  }
  return true;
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
// does not fit the room it is given: one byte less than the data). A group's first block has its
// position noted for the index.
bool BlockWriter::writeBlock(Slot& s, unsigned char* out, QString* error) {
  if (s.groupStart) {
    if (groups == groupCapacity) {
      const size_t capacity = groupCapacity ? 2 * groupCapacity : 16;
      void* grown = std::realloc(groupStarts, capacity * sizeof(int64_t));
      if (!grown) {
        *error = QStringLiteral("Error: out of memory while writing file '%1'").arg(tempPath);
        return false;
      }
      groupStarts = static_cast<int64_t*>(grown);
      groupCapacity = capacity;
    }
    groupStarts[groups++] = position;
  }
  uint32_t word = uint32_t(s.used);
  const void* payload = s.data;
  size_t n = s.used;
  if (compressed) {
    const unsigned packedBytes = lzf_compress(s.data, unsigned(s.used), out, unsigned(s.used - 1));
    if (packedBytes > 0) {
      word = packedBytes;
      payload = out;
      n = packedBytes;
    } else {
      word |= 0x80000000u;
    }
  }
  return writeAll(&word, 4, error) && writeAll(payload, n, error);
}

void BlockWriter::workerLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return stopping || slot[nextToWrite].queued; });
    if (!slot[nextToWrite].queued) return;  // stopping, nothing left
    Slot& s = slot[nextToWrite];
    bool ok = true;
    QString error;
    if (!workerFailed) {
      lock.unlock();
      ok = writeBlock(s, packed, &error);
      lock.lock();
    }
    if (!ok) {
      workerFailed = true;
      workerError = error;
    }
    s.queued = false;
    s.used = 0;
    nextToWrite = (nextToWrite + 1) % slotCount;
    changed.notify_all();
  }
}

// Hands the block being filled to the worker (or writes it) and takes the next slot, once free.
bool BlockWriter::submit(QString* error) {
  Slot& s = slot[filling];
  if (s.used == 0) return true;
  s.groupStart = groupPending;
  groupPending = false;
  if (!running) {
    const bool ok = writeBlock(s, packed, error);
    s.used = 0;
    return ok;
  }
  std::unique_lock<std::mutex> lock(mutex);
  s.queued = true;
  changed.notify_all();
  filling = (filling + 1) % slotCount;
  changed.wait(lock, [this] { return !slot[filling].queued || workerFailed; });
  if (workerFailed) {
    *error = workerError;
    return false;
  }
  return true;
}

bool BlockWriter::addRecord(const unsigned char* bytes, size_t n, QString* error) {
  if (recordCount % groupRecords == 0) {
    if (!submit(error)) return false;
    groupPending = true;
  }
  while (n > 0) {
    Slot& s = slot[filling];
    const size_t room = blockBytes - s.used;
    const size_t part = n < room ? n : room;
    std::memcpy(s.data + s.used, bytes, part);
    s.used += part;
    bytes += part;
    n -= part;
    if (s.used == blockBytes && !submit(error)) return false;
  }
  ++recordCount;
  return true;
}

// Waits for the blocks handed over, and ends the thread; false (with the worker's error) when a
// block could not be written.
bool BlockWriter::stopWorker(QString* error) {
  if (!running) return true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  worker.join();
  running = false;
  if (workerFailed) {
    if (error) *error = workerError;
    return false;
  }
  return true;
}

bool BlockWriter::finish(QString* error) {
  if (!submit(error) || !stopWorker(error)) return false;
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
  const bool closed = ::fchmod(fd, mode) == 0 && ::close(fd) == 0;
  fd = -1;
  if (!closed) {
    *error = QStringLiteral("Could not write file '%1': %2").arg(tempPath, systemError());
    return false;
  }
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
  stopWorker(nullptr);
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!tempPath.isEmpty()) {
    ::unlink(QFile::encodeName(tempPath).constData());
    tempPath.clear();
  }
}
