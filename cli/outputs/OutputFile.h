// OutputFile: one output of extraio as a FILE*, made so that an interrupted or failed run never
// leaves a half-written file in the target's place.
//
// A target that is a regular file, or not there yet, is written to a temporary file in the
// target's directory (".NAME.extraio-XXXXXX", mode 0600; for a link, in the directory of the file
// the link leads to, so the link stays) and renamed onto the target when the run ends; until then
// an earlier file of that name stays as it was, and an interrupt removes the temporary file (see
// Interrupts.h). The new file gets the owner, group and mode of the file it replaces (without
// set-user-ID and set-group-ID bits), or 0666 less the umask.
// A target that is not a regular file (/dev/null, /dev/full, a pipe, a terminal) is written
// directly: a rename must never replace a device; so is a regular file of several names (hard
// links), so that every name keeps it. Standard output is written directly too, and so is a name
// of an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N): the descriptor itself.
// So is a file the user may write in a directory where no temporary file may be made (no write
// permission, or immutable): it is emptied when opened, an interrupt leaves it as far as it was
// written, and an output that is not kept is emptied (it cannot be removed there).
//
//   OutputFile out;
//   if (out.open(path)) printMessage(out.error());
//   ... write to out.file() ...
//   if (out.close(keep)) printMessage(out.error());
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <sys/types.h>

namespace extraio {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output still open is abandoned: its temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for path. True on failure, with error() saying why
  // ("Could not write file '/abs/path': No such file or directory").
  bool open(const QString& path);
  // Standard output as this output; closing it flushes it (standard output stays open).
  void openStandardOutput();

  FILE* file() const { return stream; }
  // "file '/abs/path'" or "standard output", for messages.
  const QString& name() const { return displayName; }
  const QString& error() const { return errorText; }

  // Ends the output: flushes and closes it, checking both. A temporary file is renamed onto the
  // target when keep is true and the close succeeded, and removed otherwise. True on failure, with
  // error() set ("Could not write to file '...': reason").
  bool close(bool keep);

 private:
  bool fail(const QString& text, int error);
  bool openDescriptor(int descriptor, const QString& cannot);
  bool adopt(int fd, const QString& cannot);  // the stream of fd; closes fd on failure

  FILE* stream = nullptr;
  bool standardOutput = false;
  bool inPlace = false;  // an existing file written directly (no temporary file could be made)
  int tempToken = 0;     // registered temporary file, or 0
  mode_t finalMode = 0;  // the temporary file's mode once complete
  QByteArray target;     // where the temporary file goes
  QString displayName;
  QString errorText;
};

// The path after following links to their end (a dangling link gives the path it points to; a
// loop, the path where following stopped).
QByteArray followLinks(QByteArray path);

// Makes the directory and those above it that are missing. True on failure, with
// "Could not make directory '/abs/path': reason" in *error.
bool makeDirectories(const QString& path, QString* error);

// Writes bytes to standard output and flushes it; true on failure (errno set).
bool writeStandardOutput(const QByteArray& bytes);

}  // namespace extraio
