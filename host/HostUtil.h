// Host helpers that actions call: file name expansion and text cells from QString.
#pragma once

#include <QString>

#include "host/HostExport.h"

class RowBuffer;

// Resolves a leading "~" or "~/" to the home directory and makes a relative path absolute (against
// the current directory), then cleans it ("." and ".." and doubled separators go); messages name
// files in this form. "~name" is taken as a relative name; an empty name stays empty.
BRIXOLAN_CORE_EXPORT QString expandFile(const QString& fileName);

// A text cell of the text, carved from buffer. A null QString gives the empty text (0x81): callers
// point a missing value at their own missing cell.
BRIXOLAN_CORE_EXPORT unsigned char* bytesFromQString(RowBuffer* buffer, const QString& text);
