// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WinMain.h"
#include "cli/Commands.h"

#include <iostream>

int main(int argc, char** argv) {
    // Decided before anything of the toolkit exists: the command line needs no display.
    if (cli::WantsCommandLine(argc, argv))
        return cli::Run(argc, argv, std::cout, std::cerr);
    return WinMain(argc, argv);
}
