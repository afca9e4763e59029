// The module's two exports, written by hand in the form Qt 4's plug-in loader expects:
// qt_plugin_query_verification_data, read before anything else is called, and
// qt_plugin_instance, which hands out the one root object.
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <new>

#include "plugin/BrixolanPluginExtraIO.h"

#if defined(QT_NO_DEBUG)
#  define EXTRAIO_DEBUG_FLAG "false"
#else
#  define EXTRAIO_DEBUG_FLAG "true"
#endif

#if defined(_WIN32)
// The text of the Windows x64 release build of Qt 4.8.7 that the host loads modules with.
static const char verificationData[] =
    "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=false\n"
    "buildkey=Windows x64 msvc release full-config";
#  define EXTRAIO_EXPORT extern "C" __declspec(dllexport)
#else
// This build's Qt version, debug flag and build key, as the host compares them.
static const char verificationData[] =
    "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=" EXTRAIO_DEBUG_FLAG
    "\nbuildkey=" BRIXOLAN_BUILD_KEY;
#  define EXTRAIO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

EXTRAIO_EXPORT const char* qt_plugin_query_verification_data() { return verificationData; }

// The guard is made on the first call, so its clean-up is registered then and runs first at
// unload. Once the object is deleted by its owner the guard is null and the next call makes a
// fresh one; an allocation failure leaves it null for a later try.
EXTRAIO_EXPORT QObject* qt_plugin_instance() {
  static QPointer<QObject> pluginInstance;
  if (!pluginInstance) pluginInstance = new (std::nothrow) BrixolanPluginExtraIO;
  return pluginInstance;
}
