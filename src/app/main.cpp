// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WinMain.h"

// Passes the command line on to WinMain and exits with what it returns.
int main(int argc, char** argv) {
    return WinMain(argc, argv);
}
