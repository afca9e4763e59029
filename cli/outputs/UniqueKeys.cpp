// uniqueKeys: names counted once, a repeated one given the first free suffix.
#include "cli/outputs/UniqueKeys.h"

#include <QSet>

namespace extraio {

// Two passes: the first collects every folded name, so a made-up key can't take a name that comes
// later; the second gives out keys in input order. The names a, a, a_2 become a, a_3, a_2.
QVector<QString> uniqueKeys(const QVector<QString>& names, QString (*fold)(const QString&),
                            const QSet<QString>* reserved) {
  auto folded = [fold](const QString& name) { return fold ? fold(name) : name; };
  QSet<QString> used;
  for (const QString& name : names) used.insert(folded(name));
  QVector<QString> keys;
  QSet<QString> given;
  keys.reserve(names.size());
  for (const QString& name : names) {
    if (!given.contains(folded(name))) {
      given.insert(folded(name));
      keys.append(name);
      continue;
    }
    // The count starts at 2 for each repeat, so given must be checked too: a third a finds a_2
    // taken.
    int k = 2;
    QString key;
    do {
      key = name + QLatin1Char('_') + QString::number(k++);
    } while (used.contains(folded(key)) || given.contains(folded(key)) ||
             (reserved && reserved->contains(folded(key))));
    given.insert(folded(key));
    keys.append(key);
  }
  return keys;
}

}  // namespace extraio
