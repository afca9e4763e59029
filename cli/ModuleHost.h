// ModuleHost: the module as extraio uses it. It loads BrixolanCPluginExtraIO through the host's
// plug-in loader, makes actions from XML elements through the catalogue (ReadAlteryx is entry 0,
// SignatureCrypto entry 1) and newInstance, and builds and saves the elements of both actions.
#pragma once

#include <QString>

#include "host/PluginLoader.h"

class ActionItem;
class BrixolanPluginInterface;

namespace extraio {

struct YxdbSettings {
  QString fileName;
  bool int16ToKey = false;
  bool int32ToKey = false;
  bool int64ToKey = false;
  bool doBlob = false;
  bool latin1 = false;
  bool fieldInfo = false;     // list the fields instead of the records
  bool exactInt64 = false;    // Int64 values as text of their exact digits
  bool exactDecimal = false;  // FixedDecimal values as their stored text
};

struct CertSettings {
  QString column;
  bool pkcs7 = false;
  int certificates = 1;
  bool extensions = true;
  bool addBeginEnd = true;
  QString prefix;
};

// The elements as the actions read them; attribute values are escaped.
QString readAlteryxElement(const QString& name, const YxdbSettings& settings);
QString signatureCryptoElement(const QString& name, const CertSettings& settings);

// The element that saveToXML writes for the action, as text.
QString savedElement(ActionItem* action, const QString& name);

// The file beside the program: bin/libBrixolanCPluginExtraIO.so on Linux.
QString defaultModulePath();

class ModuleHost {
 public:
  ModuleHost();
  ~ModuleHost();

  // Loads and verifies the module; true on failure (error() says why).
  bool load(const QString& path);
  const QString& error() const { return errorText; }

  // A new action from an element's text, owned by the caller; null with error() set when the
  // text holds no element or names an action the module does not have.
  ActionItem* createAction(const QString& elementText);
  // The name attribute of an element's text, or an empty text.
  static QString elementName(const QString& elementText);

 private:
  PluginLoader* loader;
  BrixolanPluginInterface* plugin;
  QString errorText;
};

}  // namespace extraio
