// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop of the end-to-end tests (Desktop.h). One file though long: each part (processes,
// the X and Wayland servers, the sound server, the screen) is short, and tests use them together.
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The environment of the running test, which Environment copies into every process it starts.
extern char** environ;

namespace e2e {

namespace {

// Merges the test's environment with extra NAME=value entries, keyed by the text before the first
// '=', so an extra entry replaces an inherited one of the same name. An entry such as
// "WAYLAND_DISPLAY=" sets the variable to empty rather than removing it. The result comes out
// sorted by name, because it is read back from the map.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        vars[s.substr(0, s.find('='))] = s;
    }
    // Applied after environ, so on a duplicate name the extra entry wins.
    for (const std::string& s : extra)
        vars[s.substr(0, s.find('='))] = s;
    std::vector<std::string> out;
    for (auto& [k, v] : vars)
        out.push_back(v);
    return out;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 int stdoutFd, int stderrFd) {
    // The pointers refer to argv's strings, which outlive the posix_spawnp call below.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto env = Environment(extraEnv);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves the child with the test's own standard output or error.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    // Its own process group, so that ending it ends whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's process group number equal to its pid, which is why Kill and the
    // destructor can signal the whole group as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawnp searches PATH for args[0]. It reports failure through its return value, not
    // errno, so the message below uses strerror(rc).
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// Asks politely first and allows 2 s for the process to end. Only then does it force the kill and
// wait another 2 s for the process to be reaped.
Process::~Process() {
    if (Running()) {
        Kill(SIGTERM);
        if (!WaitExit(2s)) {
            Kill(SIGKILL);
            WaitExit(2s);
        }
    }
    // Whatever it left behind in its group goes too.
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

// Reaps the child without blocking. Once reaped, its wait status is kept in status, and every
// later call answers false without calling waitpid again.
bool Process::Running() {
    if (status || pid <= 0)
        return false;
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) {
        status = s;
        return false;
    }
    return true;
}

// Polls Running every 10 ms until the process ends or the bound passes, so it returns at most
// about 10 ms late.
std::optional<int> Process::WaitExit(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    if (!status)
        return std::nullopt;
    // Same convention as a shell: a normal exit gives its code, and death by signal gives 128 plus
    // the signal number. For example, SIGTERM (15) gives 143. The result is nullopt while the
    // process is still running.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// Signals the whole process group, and does nothing once the child has been reaped, since its pid
// may by then belong to another process.
void Process::Kill(int signal) {
    if (pid > 0 && !status)
        ::kill(-pid, signal);
}

// A file that cannot be opened yields an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command to completion and returns its standard output. It throws when the command exits
// non-zero, dies by signal, or is still running after 30 s, because nullopt also compares unequal
// to 0.
std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // Neither end leaks into the child beyond its standard output: daemons that it starts and
    // leaves running would otherwise hold the pipe open, and the read would never end.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::string out;
    {
        // Only the child's dup2 copy of the write end survives into it, because the original
        // descriptors are close-on-exec.
        Process p(argv, env, fds[1]);
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        // The read ends only when every holder of the write end has closed it. That is why the
        // parent closes its own copy just above, before reading.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, std::size_t(n));
        close(fds[0]);
        const auto code = p.WaitExit(30s);
        // The error message carries whatever the command printed. If this throws, p's destructor
        // still ends the child when the scope is left.
        if (code != 0)
            throw std::runtime_error(argv[0] + " failed: " + out);
    }
    return out;
}

namespace {

// Starts an Xvfb that picks a free display and says which; the display's name, or empty when
// it said none.
std::string StartXvfb(int width, int height, const std::vector<std::string>& extraArguments,
                      std::unique_ptr<Process>& server) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // Only the read end is close-on-exec. The write end must stay open in Xvfb, which writes its
    // display number to it because of -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv{
        "Xvfb",      "-displayfd", std::to_string(fds[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    server = std::make_unique<Process>(argv, std::vector<std::string>{});
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    // Reads one character at a time, allowing up to 10 s for each, and stops at the newline. For
    // example, "1\n" gives ":1". A timeout or early close leaves the number empty, or as much of
    // it as was read.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // An empty string tells the caller that no display was announced.
    return number.empty() ? std::string() : ":" + number;
}

bool Answers(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (x)
        XCloseDisplay(x);
    return x != nullptr;
}

} // namespace

// -noreset: by default the server starts over whenever its last client leaves, and refuses
// connections meanwhile, so a test's next client (the program after a helper that looked, or
// the other way round) could find no display. A server that does not answer at once is
// replaced by another.
Xvfb::Xvfb(int width, int height, const std::vector<std::string>& extraArguments) {
    // Up to three servers in turn. Each failure resets server, which ends that Xvfb before the
    // next try, and after the third failure the constructor throws.
    for (int attempt = 0; attempt < 3; ++attempt) {
        display = StartXvfb(width, height, extraArguments, server);
        if (!display.empty() && Answers(display))
            return;
        server.reset();
    }
    throw std::runtime_error("Xvfb did not start");
}

Xvfb::~Xvfb() = default;

// Starts a nested Wayland compositor as a window on the given X display. Its socket lives in a
// fresh private runtime directory, so it never meets a compositor belonging to the user.
Weston::Weston(const std::string& xDisplay) {
    char dir[] = "/tmp/quorvane-weston-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp");
    runtimeDir = dir; // mkdtemp makes it 0700, as a runtime directory must be
    const std::string log = runtimeDir + "/weston.log";
    try {
        server = std::make_unique<Process>(
            std::vector<std::string>{
                "weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                "--socket=" + socket, "--width=" + std::to_string(Width),
                "--height=" + std::to_string(Height), "--idle-time=0", "--log=" + log},
            std::vector<std::string>{"DISPLAY=" + xDisplay, "XDG_RUNTIME_DIR=" + runtimeDir,
                                     "WAYLAND_DISPLAY=", "WAYLAND_SOCKET="});
    } catch (const std::exception& e) {
        std::ofstream(log, std::ios::app) << e.what() << "\n";
        // A compositor that cannot be spawned leaves only the message in its log and is not marked
        // started. Callers see this through started and the log, not through an exception.
        return;
    }
    // Ready once its socket's lock is taken and the shell module is in.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Waits at most 10 s, and gives up early if the compositor exits. On a timeout, started stays
    // unset.
    while (std::chrono::steady_clock::now() < end && server->Running()) {
        struct stat st {};
        if (stat((runtimeDir + "/" + socket).c_str(), &st) == 0 &&
            Log().find("kiosk-shell") != std::string::npos) {
            started = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The compositor ends before its runtime directory is removed. Errors from the removal are
// ignored.
Weston::~Weston() {
    server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir, ignored);
}

std::string Weston::Log() const {
    std::ifstream in(runtimeDir + "/weston.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Weston::ClientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=" + socket};
}

// Starts openbox on the given X display with a configuration written into a temporary directory.
// When placement is Itself, the configuration forces every window class to the centre of the
// screen.
Openbox::Openbox(const std::string& xDisplay, Placement placement) {
    char dir[] = "/tmp/quorvane-openbox-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp");
    configDir = dir;
    const std::string config = configDir + "/rc.xml";
    {
        std::ofstream rc(config);
        rc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n";
        if (placement == Placement::Itself)
            rc << "  <applications><application class=\"*\"><position force=\"yes\">"
               << "<x>center</x><y>center</y></position></application></applications>\n";
        rc << "</openbox_config>\n";
    }
    // Its own configuration home, so no user's settings come in.
    manager = std::make_unique<Process>(
        std::vector<std::string>{"openbox", "--config-file", config},
        std::vector<std::string>{"DISPLAY=" + xDisplay, "XDG_CONFIG_HOME=" + configDir});
    // Ready once it has claimed the screen.
    Display* x = XOpenDisplay(xDisplay.c_str());
    if (!x)
        throw std::runtime_error("cannot open display " + xDisplay);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    // Up to 500 checks 10 ms apart, about 5 s. It stops early if openbox exits, and in that case
    // the constructor throws below.
    for (int i = 0; i < 500 && !ready && manager->Running(); ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Ready means the root window carries _NET_SUPPORTING_WM_CHECK holding exactly one window
        // id.
        ready = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data) == Success &&
                count == 1;
        if (data)
            XFree(data);
        if (!ready)
            std::this_thread::sleep_for(10ms);
    }
    XCloseDisplay(x);
    if (!ready)
        throw std::runtime_error("openbox did not start");
}

Openbox::~Openbox() {
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(configDir, ignored);
}

// The process's number in the directory's name, so that test runs of other checkouts on the same
// machine never share a server.
PulseServer::PulseServer(std::string dir, std::string script)
    : dir(std::move(dir) + "-" + std::to_string(::getpid())),
      script(SourceDir() + "/scripts/" + script) {
    Start();
}

// Stops the server through the same script. Failures are swallowed because an exception escaping a
// destructor would terminate the test program.
PulseServer::~PulseServer() {
    try {
        Capture({script, "stop", dir});
    } catch (...) {
    }
}

// Runs the script's start command and takes the last non-blank line of its output as the server
// address that clients are given. For example, "starting\nX\n" is trimmed to "starting\nX", and
// the part after the last newline, "X", becomes the address.
void PulseServer::Start() {
    std::string out = Capture({script, "start", dir}, {"QUORVANE_PULSE_EXIT_IDLE=600"});
    // Strips trailing newlines and spaces so that rfind below finds the newline before the last
    // line, not the final one.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    address = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

// Kills the server abruptly, using the pid that it recorded under the directory. It then waits up
// to 2 s (200 checks of 10 ms) for kill(pid, 0) to fail, meaning the process is gone. A missing or
// unreadable pid file makes this a no-op.
void PulseServer::Kill() {
    std::ifstream pidFile(dir + "/runtime/pid");
    pid_t pid = 0;
    if (pidFile >> pid && pid > 0)
        ::kill(pid, SIGKILL);
    for (int i = 0; i < 200 && pid > 0 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(10ms);
}

// Starting again refreshes address, so callers must read Address after a restart.
void PulseServer::Restart() {
    Start();
}

// Writes seconds × 44100 signed 16-bit mono samples of a sine wave to a temporary file, then plays
// it raw through pacat into the quorvane_test_sink device of the given server. For example, 2 s at
// 441 Hz is 88200 samples, with one period every 100 samples. The peak sample value is amplitude
// itself.
Tone::Tone(const PulseServer& pulse, double frequency, double amplitude, int seconds) {
    char name[] = "/tmp/quorvane-tone-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp");
    file = name;
    std::vector<std::int16_t> samples(std::size_t(seconds) * 44100);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(amplitude * std::sin(2 * M_PI * frequency * double(i) / 44100));
    const auto bytes = ssize_t(samples.size() * sizeof(std::int16_t));
    if (write(fd, samples.data(), std::size_t(bytes)) != bytes)
        throw std::runtime_error("cannot write the tone");
    close(fd);
    player = std::make_unique<Process>(
        std::vector<std::string>{"pacat", "--playback", "--raw", "--device=quorvane_test_sink",
                                 "--format=s16le", "--rate=44100", "--channels=1", file},
        std::vector<std::string>{"PULSE_SERVER=" + pulse.Address()});
}

// Stops the player before removing the file it reads.
Tone::~Tone() {
    player.reset();
    unlink(file.c_str());
}

// Holds one X connection for every query below, and throws when the display cannot be opened.
Screen::Screen(const std::string& display) : display(display) {
    x = XOpenDisplay(display.c_str());
    if (!x)
        throw std::runtime_error("cannot open display " + display);
}

Screen::~Screen() {
    if (x)
        XCloseDisplay(x);
}

namespace {

// Reads up to 1024 32-bit units of _NET_WM_NAME as UTF8_STRING. Only 8-bit data is accepted, so a
// missing property or one of another format yields an empty name.
std::string NetWmName(Display* x, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8)
            name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

} // namespace

namespace {

// The viewable window with this title among window's children and theirs (a window manager's
// frame holds the program's window), or 0.
Window FindTitled(Display* x, Window window, const std::string& title, int depth) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return 0;
    // Depth first, stopping at the first match. Called from the root with depth 2, it looks at the
    // root's children, their children and theirs.
    for (unsigned int i = 0; i < count && !found; ++i) {
        // The title window managers show is _NET_WM_NAME, which the toolkit may decorate;
        // WM_NAME holds the bare one.
        XWindowAttributes attributes;
        // A child with the right title that is not viewable does not count. Its own children are
        // still searched.
        if (NetWmName(x, children[i]) == title &&
            XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        else if (depth > 0)
            found = FindTitled(x, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

// The do-while searches at least once, even with a zero bound. It searches again every 50 ms, and
// returns 0 when nothing matches in time.
unsigned long Screen::FindWindow(const std::string& title, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    do {
        if (const Window found = FindTitled(x, DefaultRootWindow(x), title, 2))
            return found;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

// XSync makes the raise and the focus reach the server before the call returns.
void Screen::Focus(unsigned long window) {
    XRaiseWindow(x, window);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
}

// Sends the keys through xdotool with 60 ms between them. Capture throws when xdotool fails.
void Screen::Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Capture(argv, {"DISPLAY=" + display});
}

// Copies the window's contents pixel by pixel into an opaque RGB32 image. It keeps the low 24 bits
// of each X pixel as RGB and sets alpha to full. When XGetImage fails, it returns a null QImage.
QImage Screen::Grab(unsigned long window) {
    XWindowAttributes a;
    XGetWindowAttributes(x, window, &a);
    XImage* image =
        XGetImage(x, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int yy = 0; yy < a.height; ++yy)
        for (int xx = 0; xx < a.width; ++xx)
            out.setPixel(xx, yy, QRgb(XGetPixel(image, xx, yy) & 0xFFFFFF) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

// The close request is the WM_DELETE_WINDOW client message. It is sent straight to the window with
// no event mask, so it goes to the client that created the window.
void Screen::RequestClose(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XSync(x, False);
}

// Decodes every size in _NET_WM_ICON into its own ARGB image. Xlib hands 32-bit property data back
// as an array of long, so each value is read as unsigned long and masked to 32 bits.
std::vector<QImage> Screen::Icons(unsigned long window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<QImage> icons;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_ICON", False), 0, 1 << 22, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data)
        return icons;
    // Width, height, then ARGB pixels, one per long, for each size in turn.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // For example, count 1284 holds a 16×16 icon (2 + 256 values) followed by a 32×32 one (2 +
    // 1024 values), which gives two images.
    for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
        const auto w = int(values[at]), h = int(values[at + 1]);
        at += 2;
        // A size that is not positive, or pixels running past the data, ends the walk. The icons
        // decoded so far are kept.
        if (w <= 0 || h <= 0 || at + std::size_t(w) * std::size_t(h) > count)
            break;
        QImage icon(w, h, QImage::Format_ARGB32);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx)
                icon.setPixel(xx, yy, QRgb(values[at++] & 0xFFFFFFFF));
        icons.push_back(icon);
    }
    XFree(data);
    return icons;
}

// Returns the class part of WM_CLASS, or empty when the window has no class hint.
std::string Screen::WindowClass(unsigned long window) {
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(x, window, &hint)) {
        if (hint.res_class)
            name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

// The coordinates are relative to the window, since xdotool is given --window.
void Screen::Click(unsigned long window, int px, int py) {
    Capture({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(px),
             std::to_string(py), "click", "1"},
            {"DISPLAY=" + display});
}

void Screen::PointerTo(unsigned long window, int px, int py) {
    Capture({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(px),
             std::to_string(py)},
            {"DISPLAY=" + display});
}

// Moves the pointer to the bottom-right pixel of the screen, outside any window placed away from
// that corner.
void Screen::PointerAway() {
    const int screen = DefaultScreen(x);
    Capture({"xdotool", "mousemove", std::to_string(DisplayWidth(x, screen) - 1),
             std::to_string(DisplayHeight(x, screen) - 1)},
            {"DISPLAY=" + display});
}

// Covers a part of a window, given in the window's own coordinates, with a plain window created at
// the matching place on the root. It returns the new window's id, which the caller passes to
// Uncover.
unsigned long Screen::Cover(unsigned long window, const Box& part) {
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), part.Left, part.Top, &left, &top,
                          &child);
    // Unmanaged, so that it shows at once where it is put.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x4080C0;
    const Window cover = XCreateWindow(
        x, DefaultRootWindow(x), left, top, unsigned(part.Width), unsigned(part.Height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // XSync makes the cover exist on screen before the caller grabs or checks anything.
    XMapRaised(x, cover);
    XSync(x, False);
    return cover;
}

void Screen::Uncover(unsigned long cover) {
    XDestroyWindow(x, cover);
    XSync(x, False);
}

namespace {

// Returns up to 64 32-bit values of a CARDINAL property, or nothing when the property is missing
// or not 32-bit.
std::vector<long> CardinalProperty(Display* x, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 64, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

} // namespace

// Computes the outer frame from the window's root position and size plus _NET_FRAME_EXTENTS. For
// example, a 400×300 window at (100, 50) with extents {1, 1, 20, 1} gives the box (99, 30, 402,
// 321).
std::optional<Box> Screen::FrameGeometry(unsigned long window) {
    // Flushes the connection's pending requests so the read below sees their effect.
    XSync(x, False);
    const std::vector<long> extents = CardinalProperty(x, window, "_NET_FRAME_EXTENTS");
    XWindowAttributes a;
    Window child = 0;
    int left = 0, top = 0;
    // Without four extents, for example before a window manager has framed the window, there is no
    // frame geometry.
    if (extents.size() != 4 || !XGetWindowAttributes(x, window, &a) ||
        !XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child))
        return std::nullopt;
    // Left, right, top, bottom.
    return Box{left - int(extents[0]), top - int(extents[2]),
               a.width + int(extents[0] + extents[1]), a.height + int(extents[2] + extents[3])};
}

// Samples the frame every 20 ms and returns it once it has stayed identical for 400 ms. A missing
// frame never counts as unchanged, so the result is nullopt only when the bound runs out.
std::optional<Box> Screen::SettledFrameGeometry(unsigned long window,
                                                std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::optional<Box> last;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<Box> now = FrameGeometry(window);
        const bool same = now && last && now->Left == last->Left && now->Top == last->Top &&
                          now->Width == last->Width && now->Height == last->Height;
        if (!same) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= 400ms) {
            return last;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// Uses the first four values of _NET_WORKAREA, which describe the first desktop. Without them, it
// returns the whole screen.
Box Screen::WorkArea() {
    const std::vector<long> area = CardinalProperty(x, DefaultRootWindow(x), "_NET_WORKAREA");
    if (area.size() >= 4)
        return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    return {0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))};
}

void Screen::AddBottomPanel(int height) {
    const int width = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    const Window panel = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, screenHeight - height,
                                             unsigned(width), unsigned(height), 0, 0, 0x303030);
    const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(x, panel, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // Left, right, top, bottom, then the start and end of each along its edge.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    // On a screen of 1024×768 and a height of 40, this reserves 40 rows at the bottom across x 0
    // to 1023. The loop below then waits for a work area 728 high.
    XChangeProperty(x, panel, XInternAtom(x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property holds only the first four values of the same array.
    XChangeProperty(x, panel, XInternAtom(x, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    // Until the window manager has taken the strut off the work area. One still starting up
    // may drop the request to map, so it is asked again.
    for (int i = 0; i < 200 && WorkArea().Height != screenHeight - height; ++i) {
        // Maps again every 25 checks, about every 250 ms, within the 2 s that the loop allows. The
        // call returns after that time whether or not the work area has changed.
        if (i % 25 == 0) {
            XMapWindow(x, panel);
            XSync(x, False);
        }
        std::this_thread::sleep_for(10ms);
    }
}

// The x offset and the result are in the grab's pixels, with the panel's position scaled by ratio.
// The result is -1 when that column holds no pure white.
int TracePanelTop(const QImage& window, int ratio) {
    // The first white pixel of the scale column beside the panel.
    for (int y = 0; y < window.height(); ++y)
        if ((window.pixel(TracePanelLeft * ratio - 1, y) & 0xFFFFFF) == 0xFFFFFF)
            return y;
    return -1;
}

// Dark pixels only. For example, (60, 60, 60) sums to 180 and counts, while (70, 70, 70) sums to
// 210 and does not.
bool Ink(QRgb p) {
    return qRed(p) + qGreen(p) + qBlue(p) < 200;
}

// For each panel column, finds the topmost ink pixel between the panel top and the bottom margin.
// It returns the column whose ink rises highest, divided by ratio so it is in unscaled panel
// columns. The result is -1 when the panel top is not found or no column has ink.
int PeakColumn(const QImage& window, int ratio) {
    const int top = TracePanelTop(window, ratio);
    if (top < 0)
        return -1;
    const int left = TracePanelLeft * ratio;
    const int bottom = window.height() - TracePanelBottomMargin * ratio;
    int best = -1, bestRow = bottom;
    for (int x = 0; x < TracePanelWidth * ratio && left + x < window.width(); ++x)
        for (int y = top; y < bottom; ++y) {
            if (Ink(window.pixel(left + x, y))) {
                // Only a strictly higher row replaces the best, so on a tie the leftmost column is
                // kept.
                if (y < bestRow)
                    bestRow = y, best = x / ratio;
                break;
            }
        }
    return best;
}

// True when any pixel has exactly the RGB (0, 208, 96). Subtracting the alpha that qRgb adds lets
// the comparison ignore alpha.
bool HasLevelBar(const QImage& window) {
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if ((window.pixel(x, y) & 0xFFFFFF) == qRgb(0, 208, 96) - 0xFF000000u)
                return true;
    return false;
}

QImage WaitForPeak(const std::function<QImage()>& grab, int column, int ratio) {
    const auto start = std::chrono::steady_clock::now();
    QImage shot;
    do {
        // Waits 100 ms before every grab, and gives up after 10 s. The last grab is returned even
        // when the peak never reached the column, so callers must check it themselves.
        std::this_thread::sleep_for(100ms);
        shot = grab();
    } while (PeakColumn(shot, ratio) != column && std::chrono::steady_clock::now() - start < 10s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("peak in column %d after %lld ms\n", column, static_cast<long long>(ms.count()));
    return shot;
}

// Both paths are fixed when the tests are built.
std::string BinaryDir() {
    return QUORVANE_BINARY_DIR;
}
std::string SourceDir() {
    return QUORVANE_SOURCE_DIR;
}

std::string ArtefactDir() {
    const std::string dir = BinaryDir() + "/test-artefacts";
    // An error from mkdir, such as the directory already existing, is ignored.
    mkdir(dir.c_str(), 0755);
    return dir;
}

} // namespace e2e
