// SPDX-License-Identifier: GPL-3.0-or-later
// The text that OCR reads in a picture, as a person would read it: tesseract, looking for
// scattered text (labels around a plot) rather than a page. scripts/setup installs it.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// Empty when tesseract cannot run or reads nothing.
inline std::string ReadByOcr(const std::string& image) {
    std::FILE* out = popen(("tesseract '" + image + "' - --psm 11 2>/dev/null").c_str(), "r");
    if (!out)
        return {};
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        text += line;
    pclose(out);
    return text;
}

} // namespace testsupport
