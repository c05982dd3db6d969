// SPDX-License-Identifier: GPL-3.0-or-later
// What the output tests make and look at: a short tone to measure, files of a given mode, and
// what an output left behind.
#pragma once

#include "tests/cli/SoundFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace clitest {

inline const std::string TableHeader = "frequency_hz,mean_dbfs,max_dbfs\n";
inline const std::string PngSignature = "\x89PNG\r\n\x1A\n";

inline std::string Tone(const Scratch& scratch) {
    const std::string file = scratch.Path("tone.wav");
    clitest::WriteSound(file, 44100, 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        clitest::Sine(1000, -6, 44100));
    return file;
}

inline std::string Contents(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

inline bool IsTable(const std::string& text) {
    return text.starts_with(TableHeader) && std::count(text.begin(), text.end(), '\n') == 2049 &&
           text.ends_with("\n");
}

inline void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Hidden names anywhere below the folder: what an output left behind.
inline std::vector<std::string> Hidden(const std::string& dir) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().filename().string().starts_with("."))
            hidden.push_back(entry.path().string());
    return hidden;
}

// A character device in the scratch folder: made there where the test may (as root), so that a
// fault that replaced it would hurt nothing of the machine's; else a link to the machine's own,
// which a user who is not root cannot replace.
inline std::string Device(const Scratch& scratch, const std::string& name, unsigned minor) {
    const std::string path = scratch.Path(name + "-device");
    if (geteuid() != 0 || mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        std::filesystem::create_symlink("/dev/" + name, path);
    return path;
}

inline mode_t Mode(const std::string& path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace clitest
