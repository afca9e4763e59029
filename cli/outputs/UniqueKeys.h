// uniqueKeys: the keys of a table's columns, made unique, as JSON objects and database tables need
// them.
#pragma once

#include <QSet>
#include <QString>
#include <QVector>

namespace extraio {

// The JSON keys of these column names: repeated names get _2, _3, ... (skipping names in use).
// With fold, names are compared by what fold makes of them (a case folding, for instance). A
// suffixed name never takes one of reserved (names compared folded): the tables that a database
// holds already, for instance.
QVector<QString> uniqueKeys(const QVector<QString>& names, QString (*fold)(const QString&) = nullptr,
                            const QSet<QString>* reserved = nullptr);

}  // namespace extraio
