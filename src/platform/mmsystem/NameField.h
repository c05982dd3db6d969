// SPDX-License-Identifier: GPL-3.0-or-later
// Device names as the fixed character fields of the capability records take them.
#pragma once

#include <cstddef>
#include <string_view>

namespace mmsystem {

// Copies a device name into a field of size bytes: invalid UTF-8, controls and the invisible
// format characters (the bidirectional overrides among them) become U+FFFD, and the text is cut
// on a character boundary, so the field always holds valid UTF-8, terminated and zero-padded.
void CopyName(char* field, std::size_t size, std::string_view name);

} // namespace mmsystem
