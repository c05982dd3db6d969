// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test against stand-in programs: PATH starts with a scratch folder and the program table
// is empty, so a name such as SndVol32.exe runs as it is, found in that folder. Both are put
// back when the object goes.
#pragma once

#include "platform/process/process.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace infotest {

class StandInPath {
public:
    explicit StandInPath(const std::filesystem::path& folder) {
        const char* old = std::getenv("PATH");
        savedPath = old ? old : "";
        setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
        process::SetProgramTable({});
    }
    ~StandInPath() {
        setenv("PATH", savedPath.c_str(), 1);
        process::SetProgramTable(process::DefaultProgramTable());
    }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;

private:
    std::string savedPath;
};

} // namespace infotest
