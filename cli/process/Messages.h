// extraio's lines on stderr: messages ("extraio: " and the text, one line each) and the progress
// line, which a message clears first so that the two never mix on a terminal.
//
// Message texts may hold bytes of the files read (a bad number's text, a file name), so before a
// text reaches the terminal its control characters (C0 except tab and line feed, DEL, and the C1
// range U+0080..U+009F) are written as \xNN with two lowercase hex digits. A line feed separates
// the lines of one message.
#pragma once

#include <QByteArray>
#include <QString>

namespace extraio {

// Prints "extraio: TEXT" and a line feed on stderr; safe from any thread.
void printMessage(const QString& text);

// The text as UTF-8 with its control characters written as \xNN (line feeds kept).
QByteArray escapeControls(const QString& text);

// The name put in front of each line of the actions' messages logged by the calling thread
// ("extraio: NAME: message"); an empty name puts nothing. Set by a job for its run.
void setActionMessageName(const QString& name);
// The last message that an action logged in the calling thread (without its opening and closing
// line feeds), which is then forgotten; empty when none was logged since.
QString takeLastActionMessage();
// Prints a line about the calling thread's action, after the name that its messages get.
void printActionMessage(const QString& text);

// A temporary file that stands for an input in the calling thread's action messages: the messages
// name the input instead ("-": standard input; else its path). An empty path sets none.
void setActionPathAlias(const QString& path, const QString& input);
// While muted, the actions' messages logged by the calling thread are dropped (a run that extraio
// ends on purpose, whose message would only mislead).
void muteActionMessages(bool muted);

// The progress line: shown replaces the current one (no line feed), clear removes it.
void showProgressLine(const QString& text);
void clearProgressLine();

// Sends the host log's lines (every action's messages) to printMessage, without the line feeds
// that open or close a message, so that no line is a bare "extraio: ".
void installLogHandler();

}  // namespace extraio
