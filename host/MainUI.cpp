// The host's log: the process log list, the optional handler and the per-thread captures.
//
// A line goes to every capture of the calling thread's stack, the outer ones included, so a test's
// capture sees everything logged during its life even when an inner capture is open.
#include "host/MainUI.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
struct LogState {
  QMutex mutex;
  QStringList lines;
  std::function<void(LogLevel, const QString&)> handler;
};

LogState& logState() {
  static LogState state;
  return state;
}

// The innermost capture of this thread.
thread_local LogCapture* innermostCapture = nullptr;
}  // namespace

void MainUI::addLog(LogLevel level, const QString& text) {
  LogState& state = logState();
  std::function<void(LogLevel, const QString&)> handler;
  {
    QMutexLocker lock(&state.mutex);
    state.lines.append(text);
    handler = state.handler;
  }
  // Called outside the lock, so that a handler may log in turn.
  if (handler) handler(level, text);
  // The captures belong to this thread only: no lock.
  for (LogCapture* capture = innermostCapture; capture; capture = capture->outerCapture()) {
    capture->append(text);
  }
}

void MainUI::setLogHandler(std::function<void(LogLevel, const QString&)> handler) {
  LogState& state = logState();
  QMutexLocker lock(&state.mutex);
  state.handler = std::move(handler);
}

QStringList MainUI::logLines() {
  LogState& state = logState();
  QMutexLocker lock(&state.mutex);
  return state.lines;
}

void MainUI::clearLog() {
  LogState& state = logState();
  QMutexLocker lock(&state.mutex);
  state.lines.clear();
}

LogCapture::LogCapture() : outer(innermostCapture) { innermostCapture = this; }

// Captures nest: the one that ends is the innermost of its thread.
LogCapture::~LogCapture() { innermostCapture = outer; }
