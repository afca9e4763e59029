// The steps that the subcommands share besides option parsing: checks of inputs and outputs that
// end as usage errors or messages, the --xml output and what a failed certificate run adds.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/inputs/InputFiles.h"

namespace extraio {

// An element printed by --xml: to OUT when -o is given, else to standard output. Returns the
// exit status.
int writeXml(const QString& output, const QString& text);

// Refuses an output that is one of the inputs (a usage error naming both); true when refused.
bool sameFileAsInput(const QString& command, const QStringList& outputs, const QStringList& inputs, int* status);

// A usage error when "-" (standard input) is given more than once; true when it is.
bool standardInputOnce(const QString& command, const QStringList& inputs, int* status);

// Says what is wrong with an input that cannot be read, in one line; true for one that is missing,
// cannot be opened or is a directory: there is nothing to run.
bool refusedInput(const QString& path, InputState* state = nullptr);

// "~" is left for the action's own expansion; everything else is made absolute, so that an
// element printed by --xml runs from any directory.
QString absoluteInput(const QString& path);

// After a failed certificate run: when a libcrypto.so.3 beside extraio is there but does not
// load, the action says only that it found none; the loader's reason follows on a line of its own.
void explainLibCrypto();

}  // namespace extraio
