// The run of ReadAlteryx over either layout: runOpen, the run function that setRunFunction
// installs, looks at the file's title and hands a classic file to runSetup (RecordLoop.h) and an
// e2 file to the e2 run, which reads its header, field list and footer, builds the same schema a
// classic file of that field list gets, and then emits one record per call, decoded from the
// block stream (E2Reader.h, E2Values.h).
#pragma once

class ActionItem;
class ReadAlteryx;

bool runOpen(ActionItem* action);
bool runE2Record(ActionItem* action);

// The share of the file read, for computeCompletion while an e2 run holds its reader: records
// read over the footer's count, or, for a file without a sound footer, the bytes passed.
float e2Completion(const ReadAlteryx* action);

// Releases the e2 run's state, if any.
void deleteE2Reader(ReadAlteryx* action);
