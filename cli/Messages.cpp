// Messages and the progress line share one mutex around stderr.
#include "cli/Messages.h"

#include <cstdio>
#include <mutex>

#include "host/MainUI.h"

namespace extraio {

namespace {

// The function-local static is built on first use, under the language's own thread-safe
// initialisation.
std::mutex& stderrMutex() {
  static std::mutex mutex;
  return mutex;
}

// True while a progress line stands on the terminal; read and written only with the mutex held.
bool progressShown = false;

}  // namespace

void printMessage(const QString& text) {
  QByteArray line = QByteArrayLiteral("extraio: ") + text.toUtf8() + '\n';
  std::lock_guard<std::mutex> lock(stderrMutex());
  if (progressShown) {
    // Returns to column 0 and erases to the line's end, so the message does not follow leftover
    // progress text.
    fputs("\r\033[K", stderr);
    progressShown = false;
  }
  fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  fflush(stderr);
}

void showProgressLine(const QString& text) {
  // The erase comes after the text: "90%" drawn over "100%" would otherwise read "90%%".
  QByteArray line = "\r" + text.toUtf8() + "\033[K";
  std::lock_guard<std::mutex> lock(stderrMutex());
  fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  fflush(stderr);
  progressShown = true;
}

void clearProgressLine() {
  std::lock_guard<std::mutex> lock(stderrMutex());
  if (!progressShown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progressShown = false;
}

void installLogHandler() {
  MainUI::setLogHandler([](LogLevel, const QString& text) { printMessage(text); });
}

}  // namespace extraio
