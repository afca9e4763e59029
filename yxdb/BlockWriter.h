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
// The temporary file is made with O_EXCL, mode 0600, and gets the target's mode (or the usual
// mode of a new file) before the rename. abandon() removes it; so does the destructor of a
// writer that was never finished.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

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
  // The temporary file's name while open.
  const QString& temporaryName() const { return tempPath; }

  static const size_t blockBytes = 262144;
  static const int64_t groupRecords = 65536;

 private:
  bool flushBlock(QString* error);
  bool writeAll(const void* bytes, size_t n, QString* error);
  bool addGroupStart(QString* error);

  int fd = -1;
  QString targetPath;
  QString tempPath;
  bool compressed = true;
  unsigned char* block = nullptr;  // blockBytes of record data
  size_t used = 0;
  unsigned char* packed = nullptr;  // one block's LZF payload
  int64_t* groupStarts = nullptr;   // file position of each group's first block
  size_t groups = 0;
  size_t groupCapacity = 0;
  int64_t position = 0;  // file position of the next write
  int64_t recordCount = 0;
  uint32_t metadataUnits = 0;
};
