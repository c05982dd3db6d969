// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built program as a user would from a shell, with the environment given (and nothing
// else of the test's), and returns what it printed, its exit status and the memory it held.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clitest {

struct Ran {
    int status = -1;        // exit status; 128 + signal if killed; -1 if it outlived the bound
    bool signalled = false; // ended by a signal, not by exiting
    long maxResidentKb = 0; // the most memory it held at once
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The program started, its output going to files of its own until Finish.
class Started {
public:
    // stdoutFd: where standard output goes instead of into Ran::out (a pipe, /dev/full, ...).
    Started(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdoutFd = -1) {
        outFd = mkstemp(outName);
        errFd = mkstemp(errName);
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
        pid = fork();
        if (pid == 0) {
            dup2(stdoutFd >= 0 ? stdoutFd : outFd, 1);
            dup2(errFd, 2);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (pid > 0)
            Finish(std::chrono::seconds(0));
    }

    // Waits for the program to end, for at most bound, then kills it.
    Ran Finish(std::chrono::seconds bound) {
        Ran ran;
        const auto until = std::chrono::steady_clock::now() + bound;
        int status = 0;
        rusage usage{};
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        if (status != -1) {
            ran.signalled = WIFSIGNALED(status);
            ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ran.maxResidentKb = usage.ru_maxrss;
        close(outFd);
        close(errFd);
        ran.out = ReadAll(outName);
        ran.err = ReadAll(errName);
        unlink(outName);
        unlink(errName);
        return ran;
    }

    pid_t pid = -1;

private:
    char outName[32] = "/tmp/quorvane-out-XXXXXX";
    char errName[32] = "/tmp/quorvane-err-XXXXXX";
    int outFd = -1;
    int errFd = -1;
};

inline Ran RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      std::chrono::seconds bound = std::chrono::seconds(30), int stdoutFd = -1) {
    return Started(args, env, stdoutFd).Finish(bound);
}

} // namespace clitest
