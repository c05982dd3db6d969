// SPDX-License-Identifier: GPL-3.0-or-later
// A sound file that comes through a named pipe and stops in the middle: what a program's Ctrl+C
// tests read, so that the program is still at work when the signal comes.
#pragma once

#include "tests/cli/Program.h"
#include "tests/cli/SoundFiles.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clitest {

// A sound file that comes through a named pipe, whose writer holds it open after a second of
// audio, once the reader has taken all of it, so that the reader waits in the middle of the file.
class PipedFile {
public:
    explicit PipedFile(const Scratch& scratch) : path(scratch.Path("pipe.wav")) {
        const std::string whole = scratch.Path("whole.wav");
        WriteSound(whole, 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sine(1000, -6, 44100));
        bytes = ReadAll(whole);
        mkfifo(path.c_str(), 0600);
        writer = std::thread([this] {
            const int fd = open(path.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += std::size_t(n);
            }
            // Written, and read: nothing left in the pipe.
            int left = 1;
            for (int tries = 0; fd >= 0 && left > 0 && tries < 2000; ++tries) {
                if (ioctl(fd, FIONREAD, &left) != 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            written = true;
            while (!closeNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd >= 0)
                close(fd);
        });
    }
    ~PipedFile() {
        closeNow = true;
        writer.join();
    }
    const std::string path;
    std::atomic<bool> written{false};
    std::atomic<bool> closeNow{false};

private:
    std::string bytes;
    std::thread writer;
};

// Runs the program on the piped file and presses Ctrl+C once it waits in the middle of it (a
// first Ctrl+C cannot wake that wait); then either lets the file end, or presses Ctrl+C again.
inline Ran InterruptWhileReading(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, PipedFile& piped,
                                 bool twice) {
    using namespace std::chrono_literals;
    Started program(args, env);
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         !piped.written && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    if (!piped.written)
        return program.Finish(0s);
    std::this_thread::sleep_for(200ms);
    kill(program.pid, SIGINT);
    std::this_thread::sleep_for(200ms);
    if (twice)
        kill(program.pid, SIGINT);
    else
        piped.closeNow = true;
    return program.Finish(5s);
}

} // namespace clitest
