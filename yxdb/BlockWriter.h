// BlockWriter: the file side of WriteAlteryx. It writes a .yxdb file into a temporary file beside
// the target and renames it into place once complete:
//   header (512 bytes: title, file identifier, creation time, metadata length, record-block
//   index position, record count, compression flag), metadata (UTF-16LE, its NUL counted),
//   blocks of at most 262144 bytes of record data (each a length word and an LZF payload, or the
//   data stored with bit 31 of the word set when LZF would not make it smaller; the whole word
//   the length when the file is not compressed), the record-block index (a 32-bit count and the
//   file position of the first block of each group of 65536 records; a group always starts a
//   new block), then the header rewritten with the index position and the record count.
//
// Full blocks are compressed and written by a thread of the writer's own while the action goes
// on encoding records into the next one (a few blocks in flight at most, so memory stays flat);
// when that thread cannot be started, the action's thread does it all. Only the action's thread
// calls the writer's functions.
//
// The temporary file is made with O_EXCL, mode 0600, and gets the target's mode (or the usual
// mode of a new file) before the rename. abandon() removes it; so does the destructor of a
// writer that was never finished.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class BlockWriter {
 public:
  BlockWriter() = default;
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter();

  // Makes the temporary file and writes the placeholder header and the metadata (text without
  // its NUL, which is added). False with *error set on failure.
  bool open(const QString& target, bool compress, const QString& metadata, QString* error);
  // Appends one record's bytes; false with *error set when a block cannot be written.
  bool addRecord(const unsigned char* bytes, size_t n, QString* error);
  // Writes the last block, the index and the header, and renames the file into place.
  bool finish(QString* error);
  // Closes and removes the temporary file, if one is open. The target is not touched.
  void abandon();
  // abandon(), and the buffers released.
  void release();

  bool isOpen() const { return fd >= 0; }
  int64_t records() const { return recordCount; }

  static const size_t blockBytes = 262144;
  static const int64_t groupRecords = 65536;
  static const int slotCount = 4;  // blocks: the one being filled and those waiting or being written

 private:
  struct Slot {
    unsigned char* data = nullptr;
    size_t used = 0;
    bool groupStart = false;  // the first block of a group of records
    bool queued = false;
  };

  bool submit(QString* error);
  bool writeBlock(Slot& slot, unsigned char* packed, QString* error);
  bool writeAll(const void* bytes, size_t n, QString* error);
  bool stopWorker(QString* error);
  void workerLoop();

  int fd = -1;
  QString targetPath;
  QString tempPath;
  bool compressed = true;
  Slot slot[slotCount];
  int filling = 0;       // the slot being filled by the action
  int nextToWrite = 0;   // the worker's next slot, in the order they were queued
  bool groupPending = false;
  unsigned char* packed = nullptr;  // one block's LZF payload (the worker's, or the action's)
  int64_t* groupStarts = nullptr;   // file position of each group's first block
  size_t groups = 0;
  size_t groupCapacity = 0;
  int64_t position = 0;  // file position of the next write
  int64_t recordCount = 0;
  uint32_t metadataUnits = 0;

  // Shared with the worker under the mutex.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;
  bool stopping = false;
  bool workerFailed = false;
  QString workerError;
};
