// BlockReadAhead: the thread that reads and decompresses a .yxdb file's blocks ahead of its
// record loop, and the hand-over of its blocks.
#include "yxdb/BlockReadAhead.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#if defined(Q_OS_UNIX)
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include "yxdb/BlockStream.h"
#include "yxdb/Lzf.h"

namespace {

// One worker produces blocks and one consumer takes them, through a bounded queue guarded by a
// mutex. The worker loop waits for room in the queue, takes a returned buffer if there is one,
// fills it outside the lock and queues the result. The consumer owns each buffer it takes and
// hands it back for reuse. The first block with a problem is queued last and ends the worker. The
// file descriptor is borrowed, so it must stay open until the destructor has joined the thread.
const uint32_t storedBlockBit = 0x80000000u;

}  // namespace

BlockReadAhead* BlockReadAhead::start(QFile* file, bool compressed) {
#if defined(Q_OS_UNIX)
  const int fd = file->handle();
  if (fd < 0) return nullptr;
  BlockReadAhead* ahead = new (std::nothrow) BlockReadAhead(fd, file->pos(), file->size(), compressed);
  if (!ahead) return nullptr;
  try {
    ahead->thread = std::thread(&BlockReadAhead::run, ahead);
  } catch (const std::system_error&) {
    // No thread was attached, so the destructor finds nothing to join and just frees the object.
    delete ahead;
    return nullptr;
  }
  return ahead;
#else
  (void)file;
  (void)compressed;
  return nullptr;
#endif
}

BlockReadAhead::BlockReadAhead(int descriptor, int64_t offset, int64_t fileSize, bool compressed)
    : fd(descriptor), offset(offset), fileSize(fileSize), compressed(compressed) {}

BlockReadAhead::~BlockReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the lock so that the worker cannot miss the wake-up between testing its condition
    // and going to sleep.
    stopping = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
  for (Block& b : ready) std::free(b.buffer);
  for (Block& b : spare) std::free(b.buffer);
  std::free(payload);
}

BlockReadAhead::Block BlockReadAhead::next() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return !ready.empty(); });
  Block block = ready.front();
  // A problem block stays at the front, because the worker has ended and a later call would
  // otherwise wait forever.
  if (block.problem == None) {
    ready.pop_front();
    lock.unlock();
    changed.notify_all();
  }
  return block;
}

void BlockReadAhead::recycle(unsigned char* buffer, int64_t capacity) {
  if (!buffer) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps at most depth + 1 buffers, four with a depth of 3; further ones are freed.
    if (spare.size() <= depth) {
      Block b;
      b.buffer = buffer;
      b.capacity = capacity;
      spare.push_back(b);
      return;
    }
  }
  std::free(buffer);
}

void BlockReadAhead::run() {
  for (;;) {
    Block block;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return stopping || ready.size() < depth; });
      if (stopping) return;
      if (!spare.empty()) {
        block = spare.back();
        spare.pop_back();
      }
    }
    // Runs unlocked, so the consumer can take queued blocks during slow reads; the offset, file
    // size and payload belong to this thread alone.
    readBlock(&block);
    const bool last = block.problem != None;
    if (last) {
      std::free(block.buffer);
      // The problem block is handed out again on every call, so it must carry no buffer that two
      // receivers could both free.
      block.buffer = nullptr;
      block.capacity = 0;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready.push_back(block);
    }
    changed.notify_all();
    if (last) return;
  }
}

// Reads n bytes at the offset and moves past them; false when the file ends first (or cannot be
// read), as the loop's own reading takes it.
bool BlockReadAhead::readAt(unsigned char* to, int64_t n) {
#if defined(Q_OS_UNIX)
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, static_cast<size_t>(n), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= got;
    offset += got;
  }
  return true;
#else
  (void)to;
  return n == 0;
#endif
}

// Room for bytes in the block's buffer, keeping nothing of it. False when it cannot be had.
bool BlockReadAhead::sizeBuffer(Block* block, int64_t bytes) {
  if (block->capacity >= bytes) return true;
  if (bytes > INT_MAX) return false;
  std::free(block->buffer);
  block->buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
  // Capacity follows the pointer even on failure, so a null buffer never claims room.
  block->capacity = block->buffer ? bytes : 0;
  return block->buffer != nullptr;
}

// The next block, with the checks of the loop's own reading in its order. The file's size is
// taken again before a length is found too long for it, as the loop takes it at each block.
void BlockReadAhead::readBlock(Block* block) {
  block->size = 0;
  unsigned char wordBytes[4];
  if (!readAt(wordBytes, 4)) {
    block->problem = Truncated1;
    return;
  }
  uint32_t word;
  std::memcpy(&word, wordBytes, 4);
  auto tooLong = [this](int64_t n) {
#if defined(Q_OS_UNIX)
    struct stat st;
    if (n > fileSize - offset && ::fstat(fd, &st) == 0) fileSize = st.st_size;
#endif
    return n > fileSize - offset;
  };

  if (!compressed || (word & storedBlockBit)) {
    const Problem truncated = compressed ? Truncated2 : Truncated4;
    // In a compressed file the word 0x80000010 means 16 stored bytes; in an uncompressed file all
    // 32 bits are the length, hence the 64-bit type.
    const int64_t n = compressed ? (word & ~storedBlockBit) : word;
    if (tooLong(n)) {
      block->problem = truncated;
    } else if (!sizeBuffer(block, headRoom + n)) {
      block->problem = TooLarge;
    } else if (!readAt(block->buffer + headRoom, n)) {
      block->problem = truncated;
    } else {
      block->size = n;
    }
    return;
  }

  const int64_t n = word;
  if (tooLong(n)) {
    block->problem = Truncated3;
    return;
  }
  if (n > payloadCapacity) {
    std::free(payload);
    // Cleared before the allocation, so a failure leaves no stale capacity beside a null payload.
    payloadCapacity = 0;
    const int64_t capacity = n + bufferGrowthStep;
    payload = capacity > INT_MAX ? nullptr : static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!payload) {
      block->problem = TooLarge;
      return;
    }
    payloadCapacity = capacity;
  }
  if (!readAt(payload, n)) {
    block->problem = Truncated3;
    return;
  }
  if (!sizeBuffer(block, headRoom + initialDataCapacity)) {
    block->problem = TooLarge;
    return;
  }
  int r = lzfDecompress(payload, static_cast<unsigned int>(n), block->buffer + headRoom,
                        static_cast<unsigned int>(block->capacity - headRoom));
  while (r <= 0) {
    if (r == -2) {
      block->problem = CorruptStream;
      return;
    }
    // Other results up to 0 mean another try from the payload's start with more room. From 393216
    // bytes, a 5000-byte payload gets 65536 + 88 * 5000 = 505536, less than double; a 3000-byte
    // one could not need more room, so it gives -1.
    const int64_t capacity = nextLzfCapacity(headRoom, block->capacity, n);
    if (capacity < 0 || !sizeBuffer(block, capacity)) {
      block->problem = TooLarge;
      return;
    }
    r = lzfDecompress(payload, static_cast<unsigned int>(n), block->buffer + headRoom,
                      static_cast<unsigned int>(block->capacity - headRoom));
  }
  block->size = r;
}
