// The root object's catalogue and interface operations.
#include "plugin/BrixolanPluginExtraIO.h"

#include <new>

#include "certificate/SignatureCrypto.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/WriteAlteryx.h"

BrixolanPluginExtraIO::BrixolanPluginExtraIO() : QObject(nullptr) {}

BrixolanPluginExtraIO::~BrixolanPluginExtraIO() {}

// Each call builds a distinct action with every setting at its default; the caller owns it.
ActionItem* BrixolanPluginExtraIO::createAction(int index, quint32 flags) {
  switch (index) {
    case 0:
      return new (std::nothrow) ReadAlteryx(XMLNode::emptyNode(), nullptr);
    case 1:
      return new (std::nothrow) SignatureCrypto(XMLNode::emptyNode(), nullptr);
    case 2:
      return new (std::nothrow) WriteAlteryx(XMLNode::emptyNode(), nullptr);
    default:
      return nullptr;
  }
}

void BrixolanPluginExtraIO::initialize() {}

double BrixolanPluginExtraIO::getVersion() { return 3.03; }

void* BrixolanPluginExtraIO::optionalQuery1() { return nullptr; }

void* BrixolanPluginExtraIO::optionalQuery2() { return nullptr; }

// The node is taken by value and released on return.
void* BrixolanPluginExtraIO::optionalXmlQuery(XMLNode node) { return nullptr; }
