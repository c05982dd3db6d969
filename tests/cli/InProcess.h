// SPDX-License-Identifier: GPL-3.0-or-later
// The command line run inside the test's process, as main() runs it, with what it printed.
#pragma once

#include "cli/Commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

struct Printed {
    int status = -1;
    std::string out;
    std::string err;
};

// args follow "quorvane".
inline Printed RunCli(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"quorvane"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    Printed printed;
    printed.status = cli::Run(int(argv.size()), argv.data(), out, err);
    printed.out = out.str();
    printed.err = err.str();
    return printed;
}

} // namespace clitest
