// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/alsa/SoundServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace mmsystem::alsa;

namespace {

// Each table row pairs an environment with the expected socket list, in the order it is tried.
// PulseAudio paths come first: unix entries of PULSE_SERVER, then PULSE_RUNTIME_PATH/native, then
// XDG_RUNTIME_DIR/pulse/native, /run/user/<uid>/pulse/native and /var/run/pulse/native. PipeWire
// follows: an absolute PIPEWIRE_REMOTE stands alone, while a plain name is joined to
// PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR and /run/user/<uid> in turn. The tcp entry is dropped and
// the braced prefix is stripped.
TEST(SoundServer, SocketsFollowTheEnvironment) {
    const struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"/run/user/1000/pulse/native", "/var/run/pulse/native", "/run/user/1000/pipewire-0"}},
        {{{"XDG_RUNTIME_DIR", "/x"}},
         {"/x/pulse/native", "/run/user/1000/pulse/native", "/var/run/pulse/native",
          "/x/pipewire-0", "/run/user/1000/pipewire-0"}},
        // Servers given by name: local ones are tried first, remote ones are not ours to check.
        {{{"PULSE_SERVER", "tcp:host unix:/a/native {abc}unix:/b/native /c/native"},
          {"PULSE_RUNTIME_PATH", "/p"},
          {"PIPEWIRE_REMOTE", "/q/pw"}},
         {"/a/native", "/b/native", "/c/native", "/p/native", "/run/user/1000/pulse/native",
          "/var/run/pulse/native", "/q/pw"}},
        {{{"PIPEWIRE_REMOTE", "other"}, {"PIPEWIRE_RUNTIME_DIR", "/r"}},
         {"/run/user/1000/pulse/native", "/var/run/pulse/native", "/r/other",
          "/run/user/1000/other"}},
    };
    for (const auto& c : cases) {
        // The lookup answers nullptr for unset names, as getenv does, so the process environment
        // is never read or changed.
        const auto env = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(SoundServerSockets(env, 1000), c.expected);
    }
}

// Wraps a Unix stream socket bound to a path. Listening is a separate step, so a socket can stay
// bound without listening. The destructor closes the descriptor but leaves the socket file on
// disk.
class Listener {
public:
    explicit Listener(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path, and the zero-initialised address keeps the
        // terminator.
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        // A failed bind is recorded so that Listen reports failure instead of listening on an
        // unbound socket.
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool Listen() { return bound_ && listen(fd_, 4) == 0; }
    ~Listener() { close(fd_); }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(SoundServer, OnlyAListeningSocketAnswers) {
    // mkdtemp rewrites the X's in place, so the template must be a writable array, not a literal
    // pointer.
    char dir[] = "/tmp/quorvane-sock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string live = std::string(dir) + "/live", stale = std::string(dir) + "/stale";
    {
        Listener server(live);
        ASSERT_TRUE(server.Listen());
        // Bound but never listening: what a crashed server leaves behind.
        Listener left(stale);
        EXPECT_TRUE(SocketAnswers(live));
        EXPECT_FALSE(SocketAnswers(stale));
    }
    // Both listeners are closed at the end of the block. The socket files remain, so this checks a
    // path that exists but has nothing behind it.
    EXPECT_FALSE(SocketAnswers(live)); // closed: the file remains, nobody answers
    EXPECT_FALSE(SocketAnswers(std::string(dir) + "/missing"));
    // The name is 200 characters, longer than sun_path can hold, and must still answer false.
    EXPECT_FALSE(SocketAnswers(std::string(dir) + "/" + std::string(200, 'x')));
    EXPECT_FALSE(SocketAnswers(""));
    // The sockets are unlinked first, because rmdir only removes an empty directory.
    unlink(live.c_str());
    unlink(stale.c_str());
    rmdir(dir);
}

} // namespace
