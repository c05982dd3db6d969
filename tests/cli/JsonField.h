// SPDX-License-Identifier: GPL-3.0-or-later
// A number of a --json summary, by its key; NaN where the key is missing or null.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace clitest {

inline double JsonField(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\": ";
    const auto at = json.find(quoted);
    if (at == std::string::npos)
        return std::nan("");
    const char* start = json.c_str() + at + quoted.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

} // namespace clitest
