// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputText.h"

#include "dsp/SpectrumLevels.h"
#include "platform/mmsystem/NameField.h"

#include <cmath>

namespace cli {
namespace {

// Four lowercase hex digits follow, most significant first, so only the low 16 bits of unit are
// written; callers pass only units below 0x10000.
void AppendEscape(std::string& out, char32_t unit) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        // Each pass decodes one character that starts at byte i, and i moves on by its length at
        // the end of the loop, so an escaped or replaced character never leaves part of itself
        // behind.
        const mmsystem::Utf8Character c = mmsystem::DecodeUtf8(text, i);
        if (!c.valid) {
            out += "\xEF\xBF\xBD";
        } else if (c.code == '"' || c.code == '\\') {
            out += '\\';
            out += char(c.code);
        } else if (!mmsystem::Unshown(c.code)) {
            out.append(text.substr(i, c.length));
        } else if (c.code < 0x10000) {
            AppendEscape(out, c.code);
        } else {
            // A surrogate pair, as JSON spells a character beyond the first plane.
            AppendEscape(out, 0xD800 + ((c.code - 0x10000) >> 10));
            // The low ten bits go in the second unit: for U+1F600, 0xF600 gives 0xD800 + 0x3D =
            // 0xD83D first and 0xDC00 + 0x200 = 0xDE00 here.
            AppendEscape(out, 0xDC00 + ((c.code - 0x10000) & 0x3FF));
        }
        i += c.length;
    }
    return out + "\"";
}

std::string JsonCount(unsigned value) {
    // 0 stands for unknown, so it is written as JSON null and not as the number 0.
    return value ? std::to_string(value) : "null";
}

std::string Decimals(double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string JsonNumber(double value, int decimals) {
    // NaN and infinities have no spelling in JSON, and Decimals would give text such as "-inf" for
    // silence, so they become null.
    return std::isfinite(value) ? Decimals(value, decimals) : "null";
}

std::string TabField(std::string_view text) {
    std::string blanked(text);
    for (char& c : blanked)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    // The blanking comes before ShownName, so the name it shows has no tab or line break left to
    // split a record.
    return mmsystem::ShownName(blanked);
}

} // namespace cli
