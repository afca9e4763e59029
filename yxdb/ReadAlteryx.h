// ReadAlteryx: the action that reads one .yxdb file and emits its records, one row per record, on
// its single output pin. It has no input pin.
//
// Element: <ReadAlteryx name='...' version='2.29' fileName='...' [int16ToKey='1'] [int32ToKey='1']
//          [int64ToKey='1'] [doBlob='1'] [encoding='1'] [fieldInfo='1'] [exactInt64='1']
//          [exactDecimal='1'] [geoJSON='1'] [readAhead='1']/>   (version 2.4 when encoding is set)
//
// Settings are read by the constructor and never change. setRunFunction installs runSetup, which
// opens the file, reads header and metadata, builds the schema and installs runRecord; runRecord
// emits one record per call and calls cleanUp after the last one. With fieldInfo the run reads the
// header and field list only and emits one row per field instead (FieldList.h).
#pragma once

#include <QFile>
#include <QString>
#include <QVector>
#include <cstdint>

#include "host/ActionItem.h"
#include "host/RowBuffer.h"

class ReadAlteryx;
class E2Reader;
class BlockReadAhead;

// One field of the file's field list as a fieldInfo run gives it. size and scale hold the bits of
// a number cell (missingNumber when the attribute is absent or no base-10 integer).
struct FieldListEntry {
  QString name;
  QString type;  // the kind's name: "Bool" ... "SpatialObj", "Unrecognized"
  uint64_t size;
  uint64_t scale;
  bool hasSource;
  bool hasDescription;
  QString source;
  QString description;
};

// Turns one field of the current record into its cell. Arguments: the action, the output row's
// cell array, the field's first byte, the column index. True means the record cannot be read.
typedef bool (*FieldDecoder)(ReadAlteryx* action, unsigned char** cells, const unsigned char* field,
                             int column);

class ReadAlteryx : public ActionItem {
 public:
  ReadAlteryx(XMLNode node, GlobalParameters* parameters);
  ~ReadAlteryx() override;

  const char* getTypeName() override;
  void saveToXML(std::wostream& stream, QString name) override;
  bool prepareRun() override;
  bool cleanUp() override;
  void setRunFunction() override;
  float computeCompletion() override;
  ActionItem* newInstance(XMLNode node, GlobalParameters* parameters) override;

  // Settings.
  QString fileName;
  bool int16ToKey;
  bool int32ToKey;
  bool int64ToKey;
  bool doBlob;
  int encoding;  // 0: String and V_String bytes are UTF-8; anything else: ISO-8859-1
  bool fieldInfo;     // list the fields instead of reading the records
  bool exactInt64;    // Int64 fields (not keys) as text cells of their exact decimal digits
  bool exactDecimal;  // FixedDecimal fields as text cells of their stored decimal text
  bool geoJSON;  // SpatialObj fields become GeoJSON geometry texts, whatever doBlob says
  bool readAhead;  // the blocks of a classic file are read and decompressed by a thread of their own

  // Run members.
  QFile yxdbFile;
  bool hasVarData;
  bool compressed;
  int fieldCount;  // -1 until the field list has been read
  int fixedSize;
  unsigned char* recordStart;
  unsigned char* recordEnd;
  unsigned char* dataEnd;
  int64_t recordCount;
  int compCapacity;
  unsigned char* compBuffer;
  int dataCapacity;
  unsigned char* dataBuffer;
  QVector<FieldDecoder> decoders;
  int64_t recordsRead;
  unsigned char* valueSlots;  // 16 bytes per column: 8-byte slots, then sizes, then offsets
  RowBuffer rowBuffer;
  int* fieldSizes;
  int* fieldOffsets;

  // Run members of a fieldInfo run: the fields as read, and the rows emitted so far.
  QVector<FieldListEntry> fieldList;
  int fieldRowsRead;
  QVector<bool> spatialWarned;  // per column: an invalid SpatialObj value has been logged
  E2Reader* e2Reader;  // the state of a run over an e2 file (E2Run.h); null for classic files
  BlockReadAhead* blockReadAhead;  // with readAhead, once the first block is asked for
  bool readAheadTried;
};
