// extraio's lines on stderr: messages ("extraio: " and the text, one line each) and the progress
// line, which a message clears first so that the two never mix on a terminal.
#pragma once

#include <QString>

namespace extraio {

// Prints "extraio: TEXT" and a line feed on stderr; safe from any thread.
void printMessage(const QString& text);

// The progress line: shown replaces the current one (no line feed), clear removes it.
void showProgressLine(const QString& text);
void clearProgressLine();

// Sends the host log's lines (every action's messages) to printMessage.
void installLogHandler();

}  // namespace extraio
