// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden temporary files of the outputs being written, removed however the program ends.
// From the first listed file on, the signals that end a program by default (SIGHUP, SIGINT,
// SIGPIPE, SIGTERM and the like) first remove every file still listed, then end it as they would
// have; a signal that is ignored (as nohup leaves SIGHUP) or handled elsewhere at that moment is
// left as it is. Code that handles one of these signals itself while files are listed gives
// this handler back afterwards, or calls RemoveTemporaries before it ends the program.
#pragma once

namespace cli {

// Lists path; false when the list is full (the file would outlive a signal). Paths longer than
// PATH_MAX are not listed either. Thread-safe.
bool ListTemporary(const char* path);
// Takes path off the list, after it was renamed or removed. Thread-safe.
void UnlistTemporary(const char* path);
// Removes every listed file. Async-signal-safe: for a handler that ends the program itself.
void RemoveTemporaries() noexcept;

} // namespace cli
