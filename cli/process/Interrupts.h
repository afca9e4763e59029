// Interrupts: the temporary files extraio has made, and their removal when the process ends early.
//
// SIGINT and SIGTERM (unless ignored at the start, as in a background job of a shell) are blocked
// in every thread and taken by one thread of their own (or, when no thread can be made, by a
// handler, the registry's lock taken with them blocked), which removes every registered temporary
// file and then ends the process by the same signal, so that the caller sees the status it
// expects (130 in a shell for ^C). Once that has begun, no temporary file is renamed into place
// any more.
//
// A write to a closed pipe ends the process as SIGPIPE would (silently, killed by SIGPIPE), after
// the same removal: SIGPIPE is ignored and checkBrokenPipe is called with the errno of every
// failed write. When SIGPIPE was ignored already when extraio started, such a write simply fails
// with EPIPE and is reported like any write error.
#pragma once

#include <QByteArray>
#include <sys/types.h>
#include <atomic>

namespace extraio {

// Call once, before any other thread starts (the signal mask is inherited by new threads).
void installInterruptHandling();

// Registers a path to remove when the process is interrupted; returns its token for the calls
// below. Register before the file is made, so that no moment is left uncovered.
int registerTempFile(const QByteArray& path);
// Makes a new, registered file PREFIX + six random letters and numbers (+ suffix), mode 0600 and
// made with O_EXCL (never through a link), open for writing. Returns its descriptor with *token and *path set, or -1 with errno.
int makeTempFile(const QByteArray& prefix, const QByteArray& suffix, int* token, QByteArray* path);
// Makes a new, registered symbolic link PREFIX + six random letters and numbers (+ suffix) to
// target. True on failure (errno set); else *token and *path are set.
bool makeTempLink(const QByteArray& prefix, const QByteArray& suffix, const QByteArray& target, int* token,
                  QByteArray* path);
// Removes the file (when it is there) and forgets it.
void removeTempFile(int token);
// Forgets the path and leaves the file where it is: an interrupt no longer removes it.
void keepTempFile(int token);
// Renames the file onto target and forgets it; true on failure (errno set), also when the process
// is ending already (the file is then left to the removal).
bool renameTempFile(int token, const QByteArray& target);

// A run that removes its own temporary file when stopped (the module's writer, which makes and
// renames its file itself): on SIGINT or SIGTERM the signal thread sets *stop and waits, at most
// a few seconds, until the run has called endStoppableRun, before it removes the registered files
// and ends the process. Returns the token for endStoppableRun.
int beginStoppableRun(std::atomic<bool>* stop);
void endStoppableRun(int token);

// The umask the process started with (read once, before any thread).
mode_t processUmask();

// Out of memory where no error can be returned (an exception caught at a thread's start or in
// main): removes every registered temporary file, says "out of memory" and exits with status 1.
[[noreturn]] void endForOutOfMemory();

// After a failed write: ends the process as SIGPIPE would when error is EPIPE and SIGPIPE was
// not ignored at the start; returns otherwise.
void checkBrokenPipe(int error);

}  // namespace extraio
