// The run functions of WriteAlteryx. runWriteSetup takes the first input row, plans the fields,
// opens the temporary file and writes the first record; runWriteRow writes one input row per call
// and, when the input ends, completes the file and renames it into place. Each row written is
// handed on unchanged on output pin 0.
#pragma once

class ActionItem;

bool runWriteSetup(ActionItem* action);
bool runWriteRow(ActionItem* action);
