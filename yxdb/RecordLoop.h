// The run functions of ReadAlteryx. runSetup opens the file, reads header and metadata, builds the
// schema, sets up the buffers, installs runRecord and emits the first record; runRecord emits one
// record per call and calls cleanUp after the last one.
#pragma once

class ActionItem;
class ReadAlteryx;
class QString;

bool runSetup(ActionItem* action);
bool runRecord(ActionItem* action);

// Logs message at level 1, sets statusCode 5 and errorFlag; returns true, so that a run function
// can `return failRun(action, message);`.
bool failRun(ReadAlteryx* action, const QString& message);
