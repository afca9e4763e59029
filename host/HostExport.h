// Symbol visibility of the host engine library BrixolanConsoleCore.
#pragma once

#if defined(_WIN32)
#  if defined(BRIXOLAN_CONSOLE_CORE_BUILD)
#    define BRIXOLAN_CORE_EXPORT __declspec(dllexport)
#  else
#    define BRIXOLAN_CORE_EXPORT __declspec(dllimport)
#  endif
#else
#  define BRIXOLAN_CORE_EXPORT __attribute__((visibility("default")))
#endif
