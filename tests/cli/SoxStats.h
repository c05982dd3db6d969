// SPDX-License-Identifier: GPL-3.0-or-later
// What `sox FILE -n stats` says of a file: the rows the summary has beside it, each with its
// "Overall" column first and then one column per channel.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

struct SoxStats {
    std::string report;                              // the whole text, for messages
    std::map<std::string, std::vector<double>> rows; // "Pk lev dB" -> overall, channel 1, ...
};

inline SoxStats RunSoxStats(const std::string& file) {
    SoxStats stats;
    std::FILE* pipe = popen(("sox '" + file + "' -n stats 2>&1").c_str(), "r");
    if (!pipe)
        return stats;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        stats.report += line;
    pclose(pipe);
    std::istringstream lines(stats.report);
    for (std::string text; std::getline(lines, text);) {
        // Labels are words and blanks, values start at the first number or "-inf".
        for (const char* row : {"DC offset", "Pk lev dB", "RMS lev dB"}) {
            if (!text.starts_with(row))
                continue;
            std::istringstream values(text.substr(std::string(row).size()));
            for (std::string v; values >> v;)
                stats.rows[row].push_back(std::strtod(v.c_str(), nullptr));
        }
    }
    return stats;
}

} // namespace clitest
