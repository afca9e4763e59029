// The static cells: one read-only copy each, shared by all rows, columns and actions.
#include "cells/CellImages.h"

const unsigned char missingCell[1] = {0x80};
const unsigned char emptyTextCell[1] = {0x81};
const unsigned char keyFalse[4] = {0, 0, 0, 0};
const unsigned char keyTrue[4] = {1, 0, 0, 0};
const unsigned char missingKeyCell[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char okCell[5] = {0x83, 'O', 0, 'k', 0};
const unsigned char errorCell[11] = {0x86, 'E', 0, 'r', 0, 'r', 0, 'o', 0, 'r', 0};
