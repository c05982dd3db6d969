// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built program as a user would from a shell, with the environment given (and nothing
// else of the test's), and returns what it printed and its exit status.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clitest {

struct Ran {
    int status = -1; // exit status; 128 + signal if killed; -1 if it outlived the bound
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// stdoutFd: where standard output goes instead of into Ran::out (a pipe, /dev/full, ...).
inline Ran RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      std::chrono::seconds bound = std::chrono::seconds(30), int stdoutFd = -1) {
    char outName[] = "/tmp/quorvane-out-XXXXXX", errName[] = "/tmp/quorvane-err-XXXXXX";
    const int outFd = mkstemp(outName), errFd = mkstemp(errName);
    std::vector<std::string> argv = {QUORVANE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> environment = env;
    // A sanitizer's settings (its suppressions) hold for the program as for the test.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(stdoutFd >= 0 ? stdoutFd : outFd, 1);
        dup2(errFd, 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    Ran ran;
    const auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status != -1)
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    ran.out = ReadAll(outName);
    ran.err = ReadAll(errName);
    unlink(outName);
    unlink(errName);
    return ran;
}

} // namespace clitest
