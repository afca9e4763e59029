// Messages and the progress line share one mutex around stderr.
#include "cli/process/Messages.h"

#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "cli/process/Interrupts.h"
#include "host/MainUI.h"

namespace extraio {

namespace {

std::mutex& stderrMutex() {
  static std::mutex mutex;
  return mutex;
}

bool progressShown = false;

thread_local QString actionMessageName;
thread_local QString aliasPath;   // a temporary file's path in the action's messages
thread_local QString aliasInput;  // the input it stands for ("-" or a path)

// The message with the temporary file named as the input it stands for.
QString withAlias(QString text) {
  if (aliasPath.isEmpty() || !text.contains(aliasPath)) return text;
  const bool standardInput = aliasInput == QLatin1String("-");
  const QString named = standardInput ? QStringLiteral("standard input") : "file '" + aliasInput + "'";
  text.replace("File '" + aliasPath + "'", standardInput ? QStringLiteral("Standard input") : "File '" + aliasInput + "'");
  text.replace("file '" + aliasPath + "'", named);
  text.replace("'" + aliasPath + "'", standardInput ? named : "'" + aliasInput + "'");
  return text.replace(aliasPath, standardInput ? named : aliasInput);
}
thread_local QString lastMessage;
thread_local bool actionMessagesMuted = false;

void writeStderr(const QByteArray& bytes) {
  if (fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr) !=
          static_cast<size_t>(bytes.size()) ||
      fflush(stderr) != 0)
    checkBrokenPipe(errno);
}

}  // namespace

QByteArray escapeControls(const QString& text) {
  static const char hex[] = "0123456789abcdef";
  QByteArray out;
  out.reserve(text.size() + 16);
  int plainFrom = 0;
  for (int i = 0; i < text.size(); ++i) {
    ushort c = text[i].unicode();
    bool control = (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
    if (!control) continue;
    out += text.midRef(plainFrom, i - plainFrom).toUtf8();
    const char escaped[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
    out.append(escaped, 4);
    plainFrom = i + 1;
  }
  out += text.midRef(plainFrom).toUtf8();
  return out;
}

namespace {

// Whole lines, written at once after clearing the progress line.
void printLines(const QByteArray& lines) {
  std::lock_guard<std::mutex> lock(stderrMutex());
  if (progressShown) {
    fputs("\r\033[K", stderr);
    progressShown = false;
  }
  writeStderr(lines);
}

}  // namespace

void printMessage(const QString& text) {
  printLines(QByteArrayLiteral("extraio: ") + escapeControls(text) + '\n');
}

void setActionMessageName(const QString& name) { actionMessageName = name; }

void setActionPathAlias(const QString& path, const QString& input) {
  aliasPath = path;
  aliasInput = input;
}
QString takeLastActionMessage() {
  QString text;
  text.swap(lastMessage);
  return text;
}

void printActionMessage(const QString& text) {
  printMessage(actionMessageName.isEmpty() ? text : actionMessageName + ": " + text);
}

void muteActionMessages(bool muted) { actionMessagesMuted = muted; }

void showProgressLine(const QString& text) {
  QByteArray line = "\r" + text.toUtf8() + "\033[K";
  std::lock_guard<std::mutex> lock(stderrMutex());
  writeStderr(line);
  progressShown = true;
}

void clearProgressLine() {
  std::lock_guard<std::mutex> lock(stderrMutex());
  if (!progressShown) return;
  writeStderr("\r\033[K");
  progressShown = false;
}

void installLogHandler() {
  MainUI::setLogHandler([](LogLevel, const QString& given) {
    if (actionMessagesMuted) return;
    const QString text = withAlias(given);
    lastMessage = given.trimmed();  // as the action wrote it: the hints read the reader's texts
    if (actionMessageName.isEmpty()) {
      // Line feeds that open or close an action's message would give a bare "extraio: " line
      // and an empty one; the lines between stay as the action wrote them.
      int first = 0, end = text.size();
      while (first < end && text[first] == QLatin1Char('\n')) ++first;
      while (end > first && text[end - 1] == QLatin1Char('\n')) --end;
      if (first < end) printMessage(text.mid(first, end - first));
      return;
    }
    // Each line of the message names the input it is about; empty lines are left out.
    const QByteArray prefix = "extraio: " + escapeControls(actionMessageName) + ": ";
    QByteArray block;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      block += prefix + escapeControls(line) + '\n';
    if (!block.isEmpty()) printLines(block);
  });
}

}  // namespace extraio
