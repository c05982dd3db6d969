// SPDX-License-Identifier: GPL-3.0-or-later
// A number of a --json summary, by its key; NaN where the key is missing or null.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

// Every value of the key, in order: the summary's own first, then each channel's.
inline std::vector<double> JsonFields(const std::string& json, const std::string& key) {
    std::vector<double> values;
    const std::string quoted = "\"" + key + "\": ";
    for (auto at = json.find(quoted); at != std::string::npos; at = json.find(quoted, at + 1))
        values.push_back(JsonField(json.substr(at), key));
    return values;
}

// The text of a string value, escapes left as they are; empty where it is missing or null.
inline std::string JsonText(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\": \"";
    const auto at = json.find(quoted);
    if (at == std::string::npos)
        return {};
    const auto begin = at + quoted.size();
    auto end = begin;
    while (end < json.size() && json[end] != '"')
        end += json[end] == '\\' ? 2 : 1;
    return json.substr(begin, end - begin);
}

} // namespace clitest
