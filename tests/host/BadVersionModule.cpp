// A test module built for another Qt: its verification text names Qt 4.8.7 and a Windows build
// key, so the host's loader must refuse it before calling qt_plugin_instance.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) const char* qt_plugin_query_verification_data() {
  return "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=false\n"
         "buildkey=Windows x64 msvc release full-config";
}

// Never reached through the loader; aborting shows it if it were.
extern "C" __attribute__((visibility("default"))) void* qt_plugin_instance() {
  std::abort();
}

// The loader refuses the module from the verification text in the file's bytes, before it loads
// the file: none of its code, not even a static initialiser, may run in the host.
namespace {
struct AbortWhenLoaded {
  AbortWhenLoaded() { std::abort(); }
} abortWhenLoaded;
}  // namespace
