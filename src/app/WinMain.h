// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the application object, the two forms, the message loop.
#pragma once

#include <functional>

class QIcon;
class TApplication;

// The program's icon at the sizes desktops ask for, built into the binary.
QIcon ApplicationIcon();

// Runs the program with createForms making its forms; an Exception escaping start-up is
// shown by the standard exception display. Returns 0.
int RunApplication(int argc, char** argv, const std::function<void(TApplication&)>& createForms);

int WinMain(int argc, char** argv);
