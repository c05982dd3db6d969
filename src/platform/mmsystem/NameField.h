// SPDX-License-Identifier: GPL-3.0-or-later
// Device names as the fixed character fields of the capability records take them, and the same
// rule for any name shown as text: in a list, a report or a line of a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mmsystem {

// One character of UTF-8 text: its code point and its length in bytes. A byte that starts no
// valid sequence (a stray continuation, an overlong form, a surrogate, a cut sequence) is one
// character of its own, not valid, and stands for U+FFFD.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// Characters that must not reach a list or report as they are: controls (C0, DEL, C1), the line
// and paragraph separators, and the invisible format characters (general category Cf), among
// them the bidirectional overrides and isolates that let a name show reversed.
bool Unshown(char32_t c);

// name with invalid UTF-8 and every Unshown character replaced by U+FFFD, uncut.
std::string ShownName(std::string_view name);

// Copies a device name into a field of size bytes, replaced as ShownName does and cut on a
// character boundary, so the field always holds valid UTF-8, terminated and zero-padded.
void CopyName(char* field, std::size_t size, std::string_view name);

} // namespace mmsystem
