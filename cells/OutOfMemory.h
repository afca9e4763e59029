// The failure of a run whose RowBuffer cannot give a cell its bytes.
//
// RowBuffer::alloc returns null when the heap is exhausted. Every routine that takes a block
// checks it before writing a byte: a cell routine returns null in turn, a field decoder or row
// step fails its run with this message, naming the zero-based index of the row being built.
#pragma once

// Logs "Error: out of memory at line %1" at level 1.
void logOutOfMemory(long long line);
