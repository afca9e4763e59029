// YxdbFailureHint: what the reader's messages about a file's structure mean for the user, as one
// more line after them. The reader names what it could not read ("Cannot read metadata of file
// '...'", "File '...' is truncated(3)"); the hint says what that means: a file that is no .yxdb
// file at all (it does not start with the format's title), one cut short before its records end
// (and how many rows were written before that), a header or field list that is damaged.
#pragma once

#include <QString>

namespace extraio {

// The hint for the reader's message about the file at path (the file the action read, a spool's
// copy included) after `rows` rows; empty for any other message.
QString yxdbFailureHint(const QString& message, const QString& path, long long rows);

}  // namespace extraio
