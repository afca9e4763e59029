// TableSource: builds the OneRow of each table row; text cells in its own arena, numbers and keys
// in one value slot per column.
#include "host/TableSource.h"

#include <cstring>

#include "host/HostUtil.h"

namespace {
// The host's own missing and empty text cells.
const unsigned char hostMissingCell[1] = {0x80};
const unsigned char hostEmptyTextCell[1] = {0x81};

// Row cells are non-const pointers, but cells passed through here are shared constants, so nothing
// may write through the result.
unsigned char* writable(const unsigned char* cell) { return const_cast<unsigned char*>(cell); }
}  // namespace

// The slot vectors get their full size here and are not resized later, so cell pointers into them
// stay valid.
TableSource::TableSource(const QVector<QString>& columnNames)
    : names(columnNames),
      metas(columnNames.size()),
      next(0),
      buffer(4096),
      numbers(columnNames.size(), 0.0),
      keys(columnNames.size(), 0) {
  row.setNumberOfColumns(columnNames.size());
  row.setColName(columnNames);
}

TableSource::~TableSource() {}

void TableSource::setMetaType(int column, MetaInfo meta) {
  if (column < 0 || column >= metas.size()) return;
  metas[column] = meta;
  row.setMetaType(column, meta);
}

void TableSource::addRow(const QVector<QString>& values) { rows.append(values); }

const OneRow* TableSource::nextRow() {
  if (next >= rows.size() || failed()) return nullptr;
  const QVector<QString>& values = rows[next++];
  // The arena, the value slots and the one OneRow are reused for each row, so a returned row holds
  // only until the next call.
  buffer.reset();
  unsigned char** cells = row.getAllColForWrite();
  for (int c = 0; c < names.size(); ++c) {
    // A row shorter than the column list is filled up with missing values; surplus values are
    // ignored.
    const QString value = c < values.size() ? values[c] : QString();
    const MetaTypeColumn type = metas[c].metaType;
    if (type == MetaNumber) {
      bool ok = false;
      // Empty text skips the parse and leaves ok false, so it ends up missing instead of 0; " 12.5
      // " gives 12.5.
      const double number = value.isEmpty() ? 0.0 : value.trimmed().toDouble(&ok);
      if (ok) {
        std::memcpy(&numbers[c], &number, sizeof number);
      } else {
        std::memset(&numbers[c], 0xFF, sizeof numbers[c]);
      }
      cells[c] = reinterpret_cast<unsigned char*>(&numbers[c]);
    } else if (type == MetaKey) {
      bool ok = false;
      const uint key = value.isEmpty() ? 0u : value.trimmed().toUInt(&ok);
      keys[c] = ok ? static_cast<quint32>(key) : 0xFFFFFFFFu;
      cells[c] = reinterpret_cast<unsigned char*>(&keys[c]);
    } else if (value.isNull()) {
      // A null QString also counts as empty, so this test must come before the isEmpty one.
      cells[c] = writable(hostMissingCell);
    } else if (value.isEmpty()) {
      cells[c] = writable(hostEmptyTextCell);
    } else {
      cells[c] = bytesFromQString(&buffer, value);
      if (!cells[c]) {
        // next has already moved on, so next - 1 is the index of the failing row.
        errorText = QStringLiteral("Error: out of memory at line %1").arg(next - 1);
        next = rows.size();
        return nullptr;
      }
    }
  }
  return &row;
}
