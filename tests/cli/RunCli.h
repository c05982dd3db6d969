// SPDX-License-Identifier: GPL-3.0-or-later
// The command line run in the test's own process, as main() would run it, with what it printed.
#pragma once

#include "cli/Commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

struct CliRan {
    int status = -1;
    std::string out;
    std::string err;
};

// args: what follows the program's name.
inline CliRan RunCli(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"quorvane"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    CliRan ran;
    ran.status = cli::Run(int(argv.size()), argv.data(), out, err);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace clitest
