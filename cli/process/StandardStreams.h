// StandardStreams: standard input and output as extraio found them at its start. A stream that
// was closed (`<&-`, `>&-`) is held by /dev/null opened the other way round, so that no file made
// later (Qt's eventfd, an output) takes its number and is read or written in its place; a read or
// write then fails, and the message says that the stream is closed rather than the system's
// reason for the placeholder.
#pragma once

#include <QString>

namespace extraio {

// Call first in main, before anything opens a file.
void holdClosedStandardStreams();

bool standardInputClosed();
bool standardOutputClosed();

// The message of a failed write to standard output: "standard output is closed", or
// "Could not write to standard output: " and the reason.
QString standardOutputFailure(int error);
// The message of a failed read of standard input: "standard input is closed", or
// "Could not read standard input: " and the reason.
QString standardInputFailure(int error);

}  // namespace extraio
