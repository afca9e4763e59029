// extraio's subcommands, one file each: yxdb (YxdbCommand.cpp), cert (CertCommand.cpp), run
// (RunCommand.cpp) and write (WriteCommand.cpp). Each takes the program's arguments (the subcommand's name second) and returns
// the exit status. Each reads alike: its options parsed into a settings struct, checked, its
// inputs and outputs planned, its jobs built, run.
#pragma once

#include <QStringList>

namespace extraio {

int yxdbCommand(const QStringList& arguments);
int certCommand(const QStringList& arguments);
int runElementCommand(const QStringList& arguments);
int writeCommand(const QStringList& arguments);

}  // namespace extraio
