// SPDX-License-Identifier: GPL-3.0-or-later
// The name cutter behind every capability record's name field.
#include "platform/mmsystem/NameField.h"

#include <cstring>
#include <utility>

namespace mmsystem {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Bytes in the UTF-8 sequence that lead byte b starts; 0 when b cannot start one.
std::size_t SequenceLength(unsigned char b) {
    // Any byte below 0x80 is a whole ASCII character, so plain names pass through one byte at a
    // time.
    if (b < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms;
    // continuation bytes 0x80 to 0xBF also fall through to 0.
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// The code point of a valid UTF-8 sequence of n bytes.
char32_t Decode(const char* bytes, std::size_t n) {
    // Indexed by the length n, the mask keeps the payload bits of the lead byte. For example, C3
    // A9 gives 0x03, and then (0x03 << 6) | 0x29 gives U+00E9.
    static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(bytes[0]) & leadMask[n];
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    return c;
}

// The bytes that stand for the character at text[at]: itself, or U+FFFD.
std::string_view Shown(std::string_view text, std::size_t at, const Utf8Character& c) {
    return c.valid && !Unshown(c.code) ? text.substr(at, c.length) : Replacement;
}

} // namespace

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t n = SequenceLength(b);
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    bool valid = n > 0 && at + n <= text.size();
    for (std::size_t k = 1; valid && k < n; ++k)
        valid = (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
    if (valid && n >= 3) {
        // Overlong forms, surrogates and code points past U+10FFFF.
        const auto b1 = static_cast<unsigned char>(text[at + 1]);
        // The lead byte alone cannot exclude these cases, so the second byte bounds them.
        valid = !(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0) &&
                !(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90);
    }
    if (!valid)
        return {0xFFFD, 1, false};
    return {Decode(text.data() + at, n), n, true};
}

bool Unshown(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    // The ranges are inclusive and scanned in order, and the first hit answers.
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last)
            return true;
    return false;
}

std::string ShownName(std::string_view name) {
    std::string shown;
    // This is only a lower bound: each one-byte replacement grows to three bytes.
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const Utf8Character c = DecodeUtf8(name, i);
        shown += Shown(name, i, c);
        i += c.length;
    }
    return shown;
}

void CopyName(char* field, std::size_t size, std::string_view name) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < name.size();) {
        const Utf8Character c = DecodeUtf8(name, i);
        const std::string_view bytes = Shown(name, i, c);
        // One byte is kept back for the terminator, and a character is copied whole or not at all.
        // For example, with size 3 and "aé", 'a' fills one byte, then é needs 1 + 2 > 2, so the
        // field becomes "a\0\0".
        if (out + bytes.size() > size - 1)
            break;
        std::memcpy(field + out, bytes.data(), bytes.size());
        out += bytes.size();
        i += c.length;
    }
    // Because out never passes size - 1, at least the last byte is zero.
    std::memset(field + out, 0, size - out);
}

} // namespace mmsystem
