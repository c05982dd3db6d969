// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Text.h"

#include <cmath>
#include <cstdio>

namespace cli {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonCount(unsigned value) {
    return value ? std::to_string(value) : "null";
}

// Only negative infinity gets its own text; every other value goes through printf's fixed
// notation.
std::string Fixed(double value, int decimals) {
    if (std::isinf(value) && value < 0)
        return "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Every value that is not finite, -inf included, becomes null, so Fixed's "-inf" never reaches
// JSON.
std::string JsonNumber(double value, int decimals) {
    return std::isfinite(value) ? Fixed(value, decimals) : "null";
}

std::string TabField(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace cli
