// `extraio yxdb FILE... --format yxdb -o OUT.yxdb`: the files' records copied into one .yxdb file
// through the module, the source's own field list unchanged and every value exact.
#pragma once

#include <QStringList>

namespace extraio {

class Command;

// files as given; limit: at most that many records of each (-1: all). Returns the exit status.
int copyToYxdb(Command* command, const QStringList& files, int limit);

}  // namespace extraio
