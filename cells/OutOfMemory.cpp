// The out-of-memory message of a run.
#include "cells/OutOfMemory.h"

#include <QString>

#include "host/MainUI.h"

void logOutOfMemory(long long line) {
  MainUI::addLog(1, QStringLiteral("Error: out of memory at line %1").arg(line));
}
