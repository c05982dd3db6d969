// SPDX-License-Identifier: GPL-3.0-or-later
// A file that appears whole or not at all: written under a temporary name beside the target
// and renamed over it once complete. The temporary file is made at once, so an unwritable place
// is known before a measure starts; dropped without Commit, it is removed.
#pragma once

#include <string>

namespace cli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file beside target; false with why in error.
    bool Prepare(const std::string& target, std::string& error);
    // Where to write the contents before Commit.
    const std::string& TemporaryPath() const { return temporary; }
    // Writes bytes into the temporary file (replacing what it held).
    bool Write(const std::string& bytes, std::string& error);
    // Renames the temporary file over the target.
    bool Commit(std::string& error);
    void Discard();

private:
    std::string target;
    std::string temporary;
};

} // namespace cli
