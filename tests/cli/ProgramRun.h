// Runs a program as a subprocess and keeps its exit status and output, for the tests that drive
// extraio (and the tools that read its files) as a user does.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct Result {
  int status;  // -1 when the program did not start, crashed or ran over two minutes
  QByteArray out;
  QByteArray err;
};

inline Result runProgram(const QString& program, const QStringList& args, const QString& dir = QString()) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  p.start();
  const bool finished = p.waitForStarted(10000) && p.waitForFinished(120000);
  return {finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}
