// WriteAlteryx: the action that writes the rows of its input pin into one .yxdb file, one record
// per row, and emits each input row unchanged on its single output pin, so that it can stand in
// the middle of a graph.
//
// Element: <WriteAlteryx name='...' version='1' fileName='...' [recordInfo='<RecordInfo>...']
//          [compress='0']/>
//
// Without recordInfo every input column becomes a field of its name: number columns Double, key
// columns Int64, text columns V_WString of the largest size. With recordInfo (RecordInfo XML text,
// as a .yxdb file holds it) its fields are written in its order, each from the input column of
// the same name, with every attribute as given. compress (default on) writes LZF blocks; off, the
// record data is stored as it is.
//
// The file is written into a temporary file beside the target (mode 0600, made with O_EXCL) and
// renamed into place when the input has ended; a run that fails, or is cleaned up before its input
// ended, leaves the target as it was and removes the temporary file.
#pragma once

#include <QString>
#include <cstdint>

#include "host/ActionItem.h"
#include "yxdb/BlockWriter.h"
#include "yxdb/RecordBytes.h"
#include "yxdb/SpatialFromGeoJson.h"
#include "yxdb/WritePlan.h"

class WriteAlteryx : public ActionItem {
 public:
  WriteAlteryx(XMLNode node, GlobalParameters* parameters);
  ~WriteAlteryx() override;

  const char* getTypeName() override;
  void saveToXML(std::wostream& stream, QString name) override;
  bool prepareRun() override;
  bool cleanUp() override;
  void setRunFunction() override;
  ActionItem* newInstance(XMLNode node, GlobalParameters* parameters) override;

  // Settings.
  QString fileName;
  QString recordInfo;  // empty: the fields follow the input columns
  bool compress;

  // Run members.
  WritePlan plan;            // the fields, their layout and encoders
  RecordBytes record;        // the record being encoded
  BlockWriter output;        // the temporary file and its blocks
  SpatialScratch spatialBytes;  // GeoJSON geometries read into SpatialObj values
  int64_t rowsWritten;       // the zero-based line of the row being encoded
};
