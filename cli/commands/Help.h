// The help texts: extraio's own (--help), each subcommand's options, the options that every
// subcommand has (commonHelp) and --jobs (jobsHelp, for the subcommands that take it).
#pragma once

namespace extraio {

extern const char mainHelp[];
extern const char yxdbHelp[];
extern const char certHelp[];
extern const char runHelp[];
extern const char writeHelp[];
extern const char commonHelp[];
extern const char jobsHelp[];

}  // namespace extraio
