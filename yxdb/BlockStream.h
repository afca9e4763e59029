// The .yxdb header, metadata and block stream: reading the 512-byte header and the UTF-16 XML
// metadata, and fillBuffer, which keeps the current record's bytes in dataBuffer across stored
// and LZF blocks.
#pragma once

#include <QVector>
#include <cstdint>

class ReadAlteryx;

const int yxdbHeaderSize = 512;
const int initialCompCapacity = 262144;
const int initialDataCapacity = 327680;
const int bufferGrowthStep = 262144;
const int64_t maxMetadataBytes = int64_t(1) << 30;

// The most bytes that n bytes of LZF data can decompress to: a long back reference, three bytes,
// copies 264.
const int64_t lzfMostOutputPerByte = 88;

// The capacity of dataBuffer for the next try at an LZF block of payload bytes that did not fit
// behind held bytes in capacity: at least double the capacity (and a free space of at least one
// growth step), so that the tries of one block cost work linear in its output; never more than
// the block can produce nor than an int holds. -1 when the buffer cannot grow any more.
int64_t nextLzfCapacity(int64_t held, int64_t capacity, int64_t payload);

// Reads the header and the metadata; sets recordCount and compressed, and fills metadata with the
// text's code units and a terminating zero. True (after failing the run) on failure.
bool readHeaderAndMetadata(ReadAlteryx* action, QVector<unsigned short>* metadata);

// Allocates compBuffer (when compressed) and dataBuffer and puts the three positions at the start
// of dataBuffer. True (after failing the run) when the memory cannot be had.
bool setUpBuffers(ReadAlteryx* action);

// Makes `needed` bytes of the current record, counted from its first byte, available: moves the
// held bytes to the start of dataBuffer and reads blocks until enough are there. On success
// (false) recordStart is the start of dataBuffer; on failure (true) the run has been failed.
// With readAhead the blocks come from a thread of their own (BlockReadAhead.h), started at the
// first call; recordStart then lies within dataBuffer.
bool fillBuffer(ReadAlteryx* action, int needed);
