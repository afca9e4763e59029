// What the fuzz targets share: a sink that reads every cell of every row back as a consumer would,
// and a file in the temporary directory holding the input's bytes for the actions that read
// files by name.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "host/ActionRunner.h"

// Reads each cell by its column's meta type, texts unit by unit, so that a cell that points
// anywhere but at valid bytes is seen by the sanitizers.
class ReadingSink : public RowSink {
 public:
  bool takeRow(ActionItem* action, const OneRow& row) override;
  unsigned long long sum = 0;
};

// Writes the bytes to a file of this process in the temporary directory and returns its path.
QString inputFile(const uint8_t* data, size_t size, const char* suffix);
