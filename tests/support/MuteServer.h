// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that has hung: a socket that takes every connection and never says a word.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A listener that accepts every connection and keeps it open without a word.
class MuteServer {
public:
    MuteServer() {
        if (!mkdtemp(dir))
            return;
        path = std::string(dir) + "/native";
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 64) != 0)
            return;
        acceptor = std::thread([this] {
            while (!stopping) {
                const int fd = accept(listener, nullptr, nullptr);
                if (fd >= 0)
                    held.push_back(fd);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MuteServer() {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        for (int fd : held)
            close(fd);
        if (listener >= 0)
            close(listener);
        unlink(path.c_str());
        rmdir(dir);
    }
    bool Listening() const { return acceptor.joinable(); }

    char dir[32] = "/tmp/quorvane-mute-XXXXXX";
    std::string path;

private:
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::vector<int> held; // acceptor thread, then the destructor
    std::thread acceptor;
};
