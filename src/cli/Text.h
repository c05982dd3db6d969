// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces of the command line's output: JSON strings and numbers, tab-separated fields,
// levels.
#pragma once

#include <string>

namespace cli {

// A JSON string literal; the text is taken as UTF-8 and passed through, with quotes,
// backslashes and control characters escaped.
std::string JsonString(const std::string& text);
// A count, or null for 0 (unknown).
std::string JsonCount(unsigned value);
// A number with the given decimals, or null where it is not finite (the level of silence).
std::string JsonNumber(double value, int decimals);
// Tabs and line breaks in a field become blanks, so that a line stays one record.
std::string TabField(std::string text);
// A number with the given decimals, or "-inf".
std::string Fixed(double value, int decimals);

} // namespace cli
