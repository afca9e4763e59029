// BlockReadAhead: the block stream of a .yxdb file read and decompressed by a thread of its own,
// a few blocks ahead of the record loop, so that the loop's thread only decodes fields.
//
// The thread reads from the file's descriptor at its own offsets (pread), starting where the
// record loop's file stands after the metadata, and makes the same checks in the same order as
// the loop's own reading of a block: the first block it cannot give ends its work with the
// message that the loop would log for it. A block is handed over in a buffer of its own, with
// headRoom free bytes before its data, so that the loop can put the unread tail of the block
// before it (at most one partial record) in front of the data instead of copying the data behind
// the tail. The loop gives the buffers it is done with back (recycle), so a run holds no more
// than a few of them, whatever the file's size.
//
// Blocks past the last record may be read and decompressed, but what is wrong with them is never
// said: the loop asks for no block once it has its records. Only the loop's thread calls these
// functions; stopping (the destructor) waits for the thread.
#pragma once

#include <QFile>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class BlockReadAhead {
 public:
  // Why a block cannot be given: the cases of the loop's own reading, each with its message.
  enum Problem { None, Truncated1, Truncated2, Truncated3, Truncated4, CorruptStream, TooLarge };

  // A decompressed block, or why there is none.
  struct Block {
    unsigned char* buffer = nullptr;  // malloc'd: headRoom bytes, then the data
    int64_t capacity = 0;             // of buffer
    int64_t size = 0;                 // data bytes
    Problem problem = None;
  };

  static const int64_t headRoom = 65536;

  // Starts the thread on file, a .yxdb file open for reading whose position is the first block
  // length word. Null when the platform or the process cannot give the thread (the caller then
  // reads the blocks itself).
  static BlockReadAhead* start(QFile* file, bool compressed);
  ~BlockReadAhead();
  BlockReadAhead(const BlockReadAhead&) = delete;
  BlockReadAhead& operator=(const BlockReadAhead&) = delete;

  // The next block, waiting for it. After a block with a problem, every call returns that one.
  Block next();
  // Gives a buffer back (one of a block, or any malloc'd buffer of that capacity); it is reused
  // or freed.
  void recycle(unsigned char* buffer, int64_t capacity);

 private:
  BlockReadAhead(int descriptor, int64_t offset, int64_t fileSize, bool compressed);
  void run();
  void readBlock(Block* block);
  bool readAt(unsigned char* to, int64_t n);
  bool sizeBuffer(Block* block, int64_t bytes);

  const int fd;
  int64_t offset;
  int64_t fileSize;
  const bool compressed;
  unsigned char* payload = nullptr;  // the thread's: one LZF payload
  int64_t payloadCapacity = 0;

  std::mutex mutex;
  std::condition_variable changed;  // a block is ready, a buffer came back, or stop
  std::deque<Block> ready;
  std::vector<Block> spare;  // buffers given back
  Block failure;             // the last, error, block once the thread has ended
  bool ended = false;        // the thread gave its last block
  bool stopping = false;
  std::thread thread;

  static const size_t depth = 3;  // blocks read ahead at most
};
