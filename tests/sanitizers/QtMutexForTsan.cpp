// QMutex made visible to ThreadSanitizer, in TSan builds only.
//
// Qt is not built with TSan, so the lock and unlock of a QMutex happen inside libQt5Core where TSan
// sees nothing, and every access that a QMutex orders would be reported as a race. This file is
// compiled into the host library of a TSan build: its definitions of QMutex::lock, tryLock and
// unlock come before libQt5Core's in symbol lookup, so the calls of every program and of the
// module land here. Each calls Qt's own function (found with RTLD_NEXT) and tells TSan that the
// lock acquires and the unlock releases the mutex's address. Recursive mutexes and mutexes that
// Qt locks inside its own library are fine too: acquire and release keep no lock state.
#include <QMutex>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function>
Function qtFunction(const char* name) {
  void* f = dlvsym(RTLD_NEXT, name, "Qt_5");
  if (!f) f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "QtMutexForTsan: %s not found in Qt\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(f);
}

typedef void (*MutexCall)(QMutex*);
typedef bool (*MutexTry)(QMutex*, int);

}  // namespace

__attribute__((visibility("default"))) void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT {
  static const MutexCall qtLock = qtFunction<MutexCall>("_ZN6QMutex4lockEv");
  qtLock(this);
  __tsan_acquire(this);
}

__attribute__((visibility("default"))) bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT {
  static const MutexTry qtTryLock = qtFunction<MutexTry>("_ZN6QMutex7tryLockEi");
  const bool locked = qtTryLock(this, timeout);
  if (locked) __tsan_acquire(this);
  return locked;
}

__attribute__((visibility("default"))) void QMutex::unlock() noexcept {
  static const MutexCall qtUnlock = qtFunction<MutexCall>("_ZN6QMutex6unlockEv");
  __tsan_release(this);
  qtUnlock(this);
}
