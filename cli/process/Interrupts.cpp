// Interrupts: a registry of temporary paths under one mutex, and the thread that waits for
// SIGINT and SIGTERM with sigwait, so that the removal runs as ordinary code, not in a handler.
#include "cli/process/Interrupts.h"

#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace extraio {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, QByteArray> paths;  // under mutex
  int nextToken = 1;                // under mutex
  bool ending = false;              // under mutex: the process is being ended
  bool pipeDefault = false;         // SIGPIPE was not ignored at the start; set before threads
  mode_t umask = 022;               // the process's umask; set before threads
  struct Run {
    std::atomic<bool>* stop;
    pthread_t thread;
  };
  std::map<int, Run> runs;  // under mutex: stoppable runs going on
  std::condition_variable runEnded;
};

// Never destroyed: a signal may come while the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// SIGINT and SIGTERM, whose removal takes the registry's lock.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The registry's lock, with SIGINT and SIGTERM blocked in the calling thread while it is held:
// where they are taken by a handler (no thread could be made for them), a signal that came to
// the thread holding the lock would wait for that lock for ever.
class RegistryLock {
 public:
  RegistryLock() {
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &saved);
    registry().mutex.lock();
  }
  ~RegistryLock() {
    registry().mutex.unlock();
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  sigset_t saved;
};

// Removes every registered file and ends the process by the signal. The registry's lock is kept
// to the end, so that no rename happens after the removal.
[[noreturn]] void endBySignal(int signal) {
  Registry& r = registry();
  r.mutex.lock();
  r.ending = true;
  for (const auto& entry : r.paths) unlink(entry.second.constData());
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of these signals ends the process
}

// The signal that wakes a stoppable run's thread from a blocking read (EINTR); it does nothing else.
const int wakeSignal = SIGUSR2;
void onWake(int) {}

// Asks the stoppable runs to stop and waits for them to end, at most five seconds. A run waiting
// for standard input is woken: standard input becomes /dev/null (a read that is tried again ends
// there) and its thread gets the wake signal.
void stopRuns() {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  if (r.runs.empty()) return;
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    close(null);
  }
  for (const auto& run : r.runs) {
    run.second.stop->store(true);
    pthread_kill(run.second.thread, wakeSignal);
  }
  r.runEnded.wait_for(lock, std::chrono::seconds(5), [&] { return r.runs.empty(); });
}

// The handler used when no thread can be made for sigwait. The signals are blocked in a thread
// while it holds the registry's lock (RegistryLock), so the lock that stopRuns and endBySignal
// take is never held by the thread that the handler interrupts.
void onSignal(int signal) {
  stopRuns();
  endBySignal(signal);
}

// Signals taken by onSignal in whichever thread they come to.
void handleSignals(const sigset_t& set) {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM})
    if (sigismember(&set, signal)) sigaction(signal, &action, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void waitForSignals(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    stopRuns();
    endBySignal(signal);
  }
}

// Drops a registered path without touching the file.
void forget(int token) {
  Registry& r = registry();
  RegistryLock lock;
  r.paths.erase(token);
}

// Whether the signal was ignored when the process started (a background job of a shell ignores
// SIGINT, nohup SIGHUP): it then stays ignored.
bool ignoredAtStart(int signal) {
  struct sigaction old;
  return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void installInterruptHandling() {
  sigset_t set;
  sigemptyset(&set);
  int taken = 0;
  for (int signal : {SIGINT, SIGTERM}) {
    if (ignoredAtStart(signal)) continue;  // blocked, Linux would queue it for sigwait
    sigaddset(&set, signal);
    ++taken;
  }
  if (taken > 0) {
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
      std::thread(waitForSignals, set).detach();
    } catch (const std::system_error&) {
      handleSignals(set);  // no thread to be had (a process at its limit)
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  registry().umask = mask;

  struct sigaction wake = {};
  wake.sa_handler = onWake;  // no SA_RESTART: a blocking read ends with EINTR
  sigemptyset(&wake.sa_mask);
  sigaction(wakeSignal, &wake, nullptr);

  if (!ignoredAtStart(SIGPIPE)) {
    registry().pipeDefault = true;
    std::signal(SIGPIPE, SIG_IGN);
  }
}

int registerTempFile(const QByteArray& path) {
  Registry& r = registry();
  RegistryLock lock;
  int token = r.nextToken++;
  r.paths[token] = path;
  return token;
}

namespace {

// Tries make on registered names PREFIX + six random letters and numbers + suffix until one is
// not taken yet; make returns a value >= 0 on success, else -1 with errno.
template <typename Make>
int makeUnique(const QByteArray& prefix, const QByteArray& suffix, int* token, QByteArray* path, Make make) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name = prefix;
    for (int i = 0; i < 6; ++i) name += letters[QRandomGenerator::global()->bounded(62)];
    name += suffix;
    int t = registerTempFile(name);
    int result = make(name);
    if (result >= 0) {
      *token = t;
      *path = name;
      return result;
    }
    int error = errno;
    forget(t);
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int makeTempFile(const QByteArray& prefix, const QByteArray& suffix, int* token, QByteArray* path) {
  return makeUnique(prefix, suffix, token, path, [](const QByteArray& name) {
    return open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  });
}

bool makeTempLink(const QByteArray& prefix, const QByteArray& suffix, const QByteArray& target, int* token,
                  QByteArray* path) {
  return makeUnique(prefix, suffix, token, path, [&](const QByteArray& name) {
    return symlink(target.constData(), name.constData());
  }) < 0;
}

void removeTempFile(int token) {
  Registry& r = registry();
  RegistryLock lock;
  auto it = r.paths.find(token);
  if (it == r.paths.end()) return;
  unlink(it->second.constData());
  r.paths.erase(it);
}

void keepTempFile(int token) { forget(token); }

bool renameTempFile(int token, const QByteArray& target) {
  Registry& r = registry();
  RegistryLock lock;
  auto it = r.paths.find(token);
  if (r.ending || it == r.paths.end()) {
    errno = EINTR;
    return true;
  }
  if (rename(it->second.constData(), target.constData()) != 0) return true;
  r.paths.erase(it);
  return false;
}

mode_t processUmask() { return registry().umask; }

void endForOutOfMemory() {
  Registry& r = registry();
  const sigset_t set = endingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  r.mutex.lock();  // kept: no rename after the removal, and one thread says it
  r.ending = true;
  for (const auto& entry : r.paths) unlink(entry.second.constData());
  // The rows written so far, unless another thread is inside standard output right now.
  if (ftrylockfile(stdout) == 0) {
    fflush_unlocked(stdout);
    funlockfile(stdout);
  }
  static const char text[] = "extraio: out of memory\n";
  ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  (void)written;
  _exit(1);
}

int beginStoppableRun(std::atomic<bool>* stop) {
  Registry& r = registry();
  RegistryLock lock;
  const int token = r.nextToken++;
  r.runs[token] = Registry::Run{stop, pthread_self()};
  return token;
}

void endStoppableRun(int token) {
  Registry& r = registry();
  RegistryLock lock;
  r.runs.erase(token);
  r.runEnded.notify_all();
}

void checkBrokenPipe(int error) {
  if (error == EPIPE && registry().pipeDefault) endBySignal(SIGPIPE);
}

}  // namespace extraio
