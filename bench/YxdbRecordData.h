// The record data of a .yxdb file as the benchmarks' floors take it: every block read and
// decompressed with liblzf, laid end to end. A file without a block index (the test writer's
// smallest files) has its blocks run to the file's end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>
#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <vector>

inline std::vector<unsigned char> yxdbRecordData(const QString& path) {
  QFile f(path);
  std::vector<unsigned char> data;
  if (!f.open(QIODevice::ReadOnly)) return data;
  const QByteArray file = f.readAll();
  if (file.size() < 512) return data;
  qint32 units;
  qint64 index;
  std::memcpy(&units, file.constData() + 80, 4);
  std::memcpy(&index, file.constData() + 96, 8);
  std::vector<unsigned char> block(262144);
  const qint64 end = index > 0 && index <= file.size() ? index : file.size();
  for (qint64 at = 512 + 2 * qint64(units); at + 4 <= end;) {
    quint32 word;
    std::memcpy(&word, file.constData() + at, 4);
    const quint32 n = word & 0x7FFFFFFFu;
    if (n > end - at - 4) return std::vector<unsigned char>();
    const unsigned char* payload = reinterpret_cast<const unsigned char*>(file.constData() + at + 4);
    if (word & 0x80000000u) {
      data.insert(data.end(), payload, payload + n);
    } else {
      const unsigned got = lzf_decompress(payload, n, block.data(), unsigned(block.size()));
      if (got == 0) return std::vector<unsigned char>();
      data.insert(data.end(), block.data(), block.data() + got);
    }
    at += 4 + n;
  }
  return data;
}
