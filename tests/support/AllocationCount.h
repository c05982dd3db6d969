// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the heap allocations of the whole process, on every thread, while counting is on:
// malloc, calloc, realloc, the aligned ones, and operator new, which goes through them. A
// binary that links this replaces the C allocation functions (in a sanitizer build, where the
// sanitizer owns them, it counts through the sanitizer's allocation hook instead).
#pragma once

#include <cstddef>

namespace allocations {

struct Counts {
    long All = 0;
    // Of them, those libxcb made itself: the buffers it reads the X server's replies and
    // events into. Not told apart in a sanitizer build, where they stay in All.
    long ByXcb = 0;
};

// Whether allocations made by libxcb can be told apart from the others.
bool TellsXcbApart();

void Start();
Counts Stop();

// The calls that led to the first few allocations of the last count other than libxcb's, a
// frame a line, for a failure's message.
const char* Callers();

} // namespace allocations
