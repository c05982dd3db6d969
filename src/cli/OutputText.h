// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces of the command line's output: JSON strings and numbers, tab-separated fields,
// levels. Numbers are written with a point whatever the locale, and names are made harmless
// for a terminal as the window's device list shows them.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A JSON string literal of UTF-8 text: quotes and backslashes escaped, controls and the
// invisible characters that the window does not show (bidirectional overrides and the like) as
// \u escapes, and bytes that are not UTF-8 replaced by U+FFFD, so the literal is always valid.
std::string JsonString(std::string_view text);
// A count, or null for 0 (unknown).
std::string JsonCount(unsigned value);
// A number with the given decimals, or null where it is not finite (the level of silence).
std::string JsonNumber(double value, int decimals);
// A name as the window shows it (mmsystem::ShownName), with tabs and line breaks as blanks, so
// that a line stays one record.
std::string TabField(std::string_view text);
// A number with the given decimals, or "-inf".
std::string Decimals(double value, int decimals);

} // namespace cli
