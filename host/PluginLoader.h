// PluginLoader: loads a plug-in module the way Qt 4's loader does. It reads the module file's
// verification text from the file's bytes and compares the Qt version, debug flag and build key
// with the host's own, so that a refused module is never loaded; it then loads the file, checks
// the text that qt_plugin_query_verification_data returns as well, and only then calls
// qt_plugin_instance and casts
// the root object to BrixolanPluginInterface by its identifier. Qt 5's QPluginLoader expects other
// exports, hence this loader.
//
//   PluginLoader loader(path);
//   if (!loader.load()) qWarning() << loader.errorString();
//   BrixolanPluginInterface* plugin = loader.plugin();
#pragma once

#include <QString>

#include "host/HostExport.h"

class QObject;
class BrixolanPluginInterface;

class BRIXOLAN_CORE_EXPORT PluginLoader {
 public:
  explicit PluginLoader(const QString& fileName);
  ~PluginLoader();  // the module stays loaded, as Qt keeps plug-ins loaded

  // True when the module is loaded, verified and its root object implements the interface;
  // otherwise errorString() says why.
  bool load();
  QString errorString() const { return error; }
  QObject* instance() const { return root; }
  BrixolanPluginInterface* plugin() const { return interface; }

  // The host's own verification text: pattern, version, debug and buildkey lines.
  static const char* hostVerificationData();
  // Compares a module's verification text with the host's; empty when they agree, else why not,
  // worded to follow the module's name: "uses incompatible Qt library (4.8.7) [buildkey ...]; ...".
  // The version and the build key must be equal, and so must the debug flag.
  static QString checkVerificationData(const char* moduleText);

 private:
  QString fileName;
  QString error;
  void* handle;
  QObject* root;
  BrixolanPluginInterface* interface;
};
