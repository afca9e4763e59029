// The module's process-wide objects. They come into being at module load in the order declared
// here (the two mutexes, then the escaping tool's clean-up registration) and go in reverse order
// at unload. libcrypto's function table lives with its loader in certificate/LibCrypto.h.
#pragma once

#include <QMutex>

#include "host/XMLNode.h"

// Held for the whole of ReadAlteryx::cleanUp; nothing else takes it.
extern QMutex readAlteryxCleanUpMutex;
// Held for the whole libcrypto load.
extern QMutex libCryptoMutex;
// The one escaping tool that both actions' saveToXML use. All zero at start; no constructor runs.
// Its result buffer is shared: the host saves elements from one thread at a time.
extern ToXMLStringTool xmlTool;

