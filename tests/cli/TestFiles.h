// Whole files written and read back by the tests that drive extraio as a subprocess.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes bytes as the whole file; false when it cannot be written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole file, or "<unreadable>", so that a comparison with it fails and shows why.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
