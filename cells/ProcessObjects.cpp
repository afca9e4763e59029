// The module's process-wide objects. Their definitions stand in this one file so that they come
// into being at module load in this order, and their clean-ups run in reverse order at unload:
// the ReadAlteryx clean-up mutex, the libcrypto mutex, then the escaping tool (which needs no
// construction: static storage starts all zero; only its destructor is registered).
#include "cells/ProcessObjects.h"

QMutex readAlteryxCleanUpMutex;
QMutex libCryptoMutex;
ToXMLStringTool xmlTool;
