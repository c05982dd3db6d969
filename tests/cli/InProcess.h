// SPDX-License-Identifier: GPL-3.0-or-later
// The command line run inside the test's process, as main() runs it, with what it printed:
// RunCli.h's, under the name these tests give its result.
#pragma once

#include "RunCli.h"

namespace clitest {

using Printed = CliRan;

} // namespace clitest
