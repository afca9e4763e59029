// Host helpers that actions call: file name expansion and text cells from QString.
#pragma once

#include <QString>

#include "host/HostExport.h"

class RowBuffer;

// Resolves a leading "~" to the home directory and makes a relative path absolute (against the
// current directory); messages name files in this form.
BRIXOLAN_CORE_EXPORT QString expandFile(const QString& fileName);

// A text cell of the text, carved from buffer.
BRIXOLAN_CORE_EXPORT unsigned char* bytesFromQString(RowBuffer* buffer, const QString& text);
