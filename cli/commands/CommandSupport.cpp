// The shared steps of the subcommands: input and output checks, --xml output.
#include "cli/commands/CommandSupport.h"

#include <QByteArray>
#include <QFileInfo>
#include <cstdio>

#include "cli/commands/Command.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputFile.h"
#include "cli/process/Messages.h"

namespace extraio {

// Small steps that a subcommand takes around a run, each reporting its own problem so that the
// caller only has to stop. The checks with a status pointer answer true after storing the result
// of usageError there, while refusedInput prints a message and leaves the exit status to its
// caller. Nothing is kept between calls.
int writeXml(const QString& output, const QString& text) {
  if (output.isEmpty()) return printOut(text);
  OutputFile file;
  QByteArray bytes = text.toUtf8();
  if (file.open(output)) {
    printMessage(file.error());
    return 1;
  }
  // A short write counts as failed too, for instance 100 of 4096 bytes on a full disk.
  bool failed = fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.file()) !=
                static_cast<size_t>(bytes.size());
  // close() stands on the left of || so that it runs after a failed write as well, and its
  // argument tells it which case it is.
  if (file.close(!failed) || failed) {
    // A failed fwrite may leave no text in error(), so the message then names the file.
    printMessage(file.error().isEmpty() ? "Could not write to " + file.name() : file.error());
    return 1;
  }
  return 0;
}

bool sameFileAsInput(const QString& command, const QStringList& outputs, const QStringList& inputs, int* status) {
  QString output, input;
  if (!findSameFile(outputs, inputs, &output, &input)) return false;
  // An empty output name stands for standard output, which has no name to print.
  QString text = output.isEmpty() ? QString("Standard output is the input '%1'.").arg(input)
                                  : QString("The output '%1' is the input '%2'.").arg(output, input);
  *status = usageError(command, text);
  return true;
}

bool standardInputOnce(const QString& command, const QStringList& inputs, int* status) {
  int reads = 0;
  for (const QString& input : inputs)
    if (readsStandardInput(input)) ++reads;
  if (reads < 2) return false;
  *status = usageError(command, QStringLiteral("Standard input ('-') can be read once only."));
  return true;
}

bool refusedInput(const QString& path, InputState* state) {
  QString message;
  InputState found = checkInput(path, &message);
  if (!message.isEmpty()) printMessage(message);
  if (state) *state = found;
  // The system's reason says it all: the action would only add that it could not open the file.
  return found == InputState::Directory || found == InputState::Unreadable;
}

void explainLibCrypto() {
  QString reason = libCryptoLoadError();
  if (!reason.isEmpty()) printMessage(QStringLiteral("the loader's reason: ") + reason);
}

QString absoluteInput(const QString& path) {
  // absoluteFilePath() would take "~" for a directory below the current one.
  if (path.startsWith(QLatin1Char('~'))) return path;
  return QFileInfo(path).absoluteFilePath();
}

}  // namespace extraio
