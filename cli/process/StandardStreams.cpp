// StandardStreams: the check of descriptors 0 and 1 at the start, and the messages they give.
#include "cli/process/StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace extraio {

namespace {

bool inputClosed = false;   // set once, before any thread
bool outputClosed = false;  // set once, before any thread

// Holds a closed descriptor with /dev/null opened so that its use fails (EBADF).
bool hold(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int held = open("/dev/null", flags);
  if (held >= 0 && held != fd) {
    dup2(held, fd);
    close(held);
  }
  return true;
}

}  // namespace

void holdClosedStandardStreams() {
  inputClosed = hold(STDIN_FILENO, O_WRONLY);
  outputClosed = hold(STDOUT_FILENO, O_RDONLY);
}

bool standardInputClosed() { return inputClosed; }
bool standardOutputClosed() { return outputClosed; }

QString standardOutputFailure(int error) {
  if (outputClosed) return QStringLiteral("standard output is closed");
  return QStringLiteral("Could not write to standard output: ") + QString::fromLocal8Bit(strerror(error));
}

QString standardInputFailure(int error) {
  if (inputClosed) return QStringLiteral("standard input is closed");
  return QStringLiteral("Could not read standard input: ") + QString::fromLocal8Bit(strerror(error));
}

}  // namespace extraio
