// The host's log. addLog is thread-safe; each line goes to the installed handler (the command-line
// host prints it), to the process log that tests read, and to the captures of the calling thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "host/HostExport.h"

typedef int LogLevel;

class BRIXOLAN_CORE_EXPORT MainUI {
 public:
  static void addLog(LogLevel level, const QString& text);

  // Receives every line as it is logged, from the thread that logs it; null removes it.
  static void setLogHandler(std::function<void(LogLevel, const QString&)> handler);
  // All lines logged so far (texts only), and clearing them.
  static QStringList logLines();
  static void clearLog();
};

// Collects the lines that the current thread logs while it exists. Captures nest; a line goes to
// every capture open in the logging thread, the outer ones included.
class BRIXOLAN_CORE_EXPORT LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& lines() const { return captured; }
  // Used by addLog.
  void append(const QString& line) { captured.append(line); }
  // The capture that was innermost when this one began, or null.
  LogCapture* outerCapture() const { return outer; }

 private:
  QStringList captured;
  LogCapture* outer;
};
