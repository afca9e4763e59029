// A test module that passes the host's verification but whose root object is a plain QObject,
// which does not implement BrixolanPluginInterface.
#include <QObject>
#include <QtGlobal>

#if defined(QT_NO_DEBUG)
#  define MODULE_DEBUG_FLAG "false"
#else
#  define MODULE_DEBUG_FLAG "true"
#endif

extern "C" __attribute__((visibility("default"))) const char* qt_plugin_query_verification_data() {
  return "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=" MODULE_DEBUG_FLAG
         "\nbuildkey=" BRIXOLAN_BUILD_KEY;
}

extern "C" __attribute__((visibility("default"))) QObject* qt_plugin_instance() {
  return new QObject;
}
