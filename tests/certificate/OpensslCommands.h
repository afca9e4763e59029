// The openssl command line for the certificate tests: commands run a batch of processes at a
// time, their output kept as text; PEM texts written to files that the commands can name.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

namespace signature_run {

struct OpensslOutput {
  bool ran = false;  // started and ended normally
  int exitCode = -1;
  QString out;
  QString err;
};

class OpensslCommands {
 public:
  OpensslCommands() : program(QStandardPaths::findExecutable(QStringLiteral("openssl"))) {}
  bool available() const { return !program.isEmpty() && dir.isValid(); }

  // Writes text to a file of the temporary directory; returns its path.
  QString file(const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write(text.toUtf8());
    return path;
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  std::vector<OpensslOutput> run(const std::vector<QStringList>& commands) const {
    std::vector<OpensslOutput> outputs(commands.size());
    const size_t batch = 16;
    for (size_t first = 0; first < commands.size(); first += batch) {
      const size_t last = std::min(commands.size(), first + batch);
      std::vector<std::unique_ptr<QProcess>> processes;
      for (size_t i = first; i < last; ++i) {
        processes.emplace_back(new QProcess);
        processes.back()->start(program, commands[i]);
        processes.back()->waitForStarted();
      }
      for (size_t i = first; i < last; ++i) {
        QProcess& p = *processes[i - first];
        p.waitForFinished(60000);
        OpensslOutput& o = outputs[i];
        o.ran = p.exitStatus() == QProcess::NormalExit;
        o.exitCode = p.exitCode();
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
      }
    }
    return outputs;
  }

 private:
  QString program;
  QTemporaryDir dir;
};

}  // namespace signature_run
