// InputFiles: what extraio checks about its input files before an action runs, and the spooling
// of inputs that are no regular files.
//
// "-" names standard input. An input that is standard input or not a regular file (a FIFO, a pipe
// as /dev/stdin, a device) is a stream: the .yxdb reader needs a file it can measure and seek, so
// such an input is copied into a temporary file first (SpooledInput), which is removed afterwards.
// A file whose name an XML element cannot hold (a control character) is reached through a
// temporary link instead.
// A directory is refused before the action runs ("'/x/y' is a directory"); for a file that is
// missing or cannot be read, extraio says why on a line of its own ("'/x/y': Permission
// denied") and the action still runs, to give its own message.
//
// Outputs must not be inputs: sameFile finds an output that is the same file (device and inode,
// links followed) as an input, before anything is opened for writing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace extraio {

enum class InputState {
  Readable,    // a regular file that opens for reading
  Unreadable,  // missing, or cannot be opened: *message has the system's reason
  Directory,   // *message says so; there is nothing to run
  Stream,      // standard input or not a regular file: read it as a stream
};

// The state of one input; *message is set for Unreadable and Directory. Paths are named in
// messages as the actions name them (expanded, absolute).
InputState checkInput(const QString& path, QString* message);

// Whether reading the input reads standard input's stream: "-", or a name of the pipe, FIFO or
// socket that standard input is (/dev/stdin). A file or device behind standard input is not: it
// can be opened again.
bool readsStandardInput(const QString& path);

// "standard input" for "-", else the path as given: the input's name in messages.
QString inputName(const QString& path);

// Finds an output that is the same regular file as an input. An empty output is standard output,
// "-" as an input standard input. True when one is found, with both names as given (the output's
// empty for standard output, the input's "standard input" for "-").
bool findSameFile(const QStringList& outputs, const QStringList& inputs, QString* output, QString* input);

// Reads a whole input ("-": standard input) into *bytes. True on failure, with
// "Could not open file '/abs/path'" or "Could not read ..." and the reason in *error.
bool readWholeInput(const QString& path, QByteArray* bytes, QString* error);

// Whether an XML element's attribute can hold the text: XML has no way to write most C0 control
// characters (all but tab, line feed and carriage return), nor U+FFFE and U+FFFF.
bool fitsXmlAttribute(const QString& text);

// How a stand-in reaches its input: a copy of a stream, which the reader could not measure, or a
// symbolic link to a file whose name an element cannot hold (fitsXmlAttribute).
enum class StandIn { Copy, Link };

// A stand-in for an input in the temporary directory ($TMPDIR, else /tmp), named
// extraio-XXXXXX.SUFFIX; removed when the object goes (or when the process is interrupted).
class SpooledInput {
 public:
  SpooledInput(const QString& source, const QString& suffix, StandIn how = StandIn::Copy)
      : source(source), suffix(suffix), how(how) {}
  ~SpooledInput();
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  // Makes the empty temporary file, or the link; true on failure (error()).
  bool create();
  // Copies the source into the file (a link needs nothing); true on failure (error()). May block
  // until the source has ended.
  bool fill();

  const QString& path() const { return filePath; }
  // The input it stands for: "-", or the input's path as the actions expand it.
  QString sourceName() const;
  const QString& error() const { return errorText; }

 private:
  QString source;
  QString suffix;
  StandIn how;
  QString filePath;
  int token = 0;
  int fd = -1;
  QString errorText;
};

}  // namespace extraio
