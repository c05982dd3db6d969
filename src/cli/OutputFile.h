// SPDX-License-Identifier: GPL-3.0-or-later
// An output of the command line, written so that it never destroys what it should not:
// - "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are standard output (the stream given);
//   the program's other descriptors named so (/dev/stderr, /dev/fd/N) are written as they are;
// - anything that is not a regular file (a device, a FIFO, a terminal) is written straight into;
// - a regular file appears whole or not at all: written under a hidden temporary name beside the
//   final target of its links, synced, and renamed over it once complete, with the old file's
//   permissions (and owner where allowed). A read-only file is refused, even for root.
// The temporary file is made at once, so an unwritable place is known before a measure starts;
// dropped without Commit, or at a signal that ends the program, it is removed.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes ready to write target; false with why in error.
    bool Prepare(const std::string& target, std::ostream& standardOutput, std::string& error);
    // Whether the output goes to standard output, where a summary would then be in the way.
    bool IsStandardOutput() const { return kind == Kind::StandardOutput; }
    // Writes all of bytes, checked to the end (flushed, synced, closed); call once.
    bool Write(std::string_view bytes, std::string& error);
    // Makes what Write wrote the target's contents: the rename, for a regular file.
    bool Commit(std::string& error);
    // Removes what Write wrote under the temporary name; the target stays as it was.
    void Discard();

private:
    enum class Kind { None, StandardOutput, Straight, Replacement };
    bool PrepareReplacement(const std::string& path, std::string& error);

    Kind kind = Kind::None;
    std::ostream* standardOutput = nullptr;
    int fd = -1;
    std::string target; // the final target of the links, for a replacement
    std::string temporary;
};

// A file named on the command line, and the option that names it.
struct NamedFile {
    std::string option;
    std::string path;
};

// Empty, or why these outputs cannot be written as given: two of them are one file (by name,
// through links, or as one device and inode), or one of them is an input.
std::string CheckOutputs(const std::vector<NamedFile>& inputs,
                         const std::vector<NamedFile>& outputs);

} // namespace cli
