// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop for end-to-end tests: an Xvfb server, a private PulseAudio daemon with a null sink,
// programs started in it, and what a user sees of their windows.
#pragma once

#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace e2e {

using namespace std::chrono_literals;

// A child process; killed (and reaped) when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            int stdoutFd = -1, int stderrFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid; }
    bool Running();
    // The exit status once it has ended within the bound; nothing if it is still running.
    std::optional<int> WaitExit(std::chrono::milliseconds bound);
    void Kill(int signal);

private:
    pid_t pid = -1;
    std::optional<int> status;
};

// The whole of a text file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Runs a command to completion and returns its standard output.
std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

class Xvfb {
public:
    // extraArguments: more of the server's options, e.g. {"-extension", "MIT-SHM"} to leave an
    // extension out.
    explicit Xvfb(int width = 1280, int height = 1024,
                  const std::vector<std::string>& extraArguments = {});
    ~Xvfb();
    std::string Display() const { return display; }

private:
    std::string display;
    std::unique_ptr<Process> server;
};

// A Wayland compositor for native clients: Debian's weston in a window of the given X server,
// which gives it a real seat (keys pressed in its window reach the focused client) and a
// picture of its output (the window's contents). The kiosk shell shows each client full-screen
// at the output's origin. Started() is false, with the reason in Log(), if it could not start.
class Weston {
public:
    explicit Weston(const std::string& xDisplay);
    ~Weston();
    bool Started() const { return started; }
    std::string Log() const;
    // What a client needs to connect: its runtime directory and the socket's name there.
    std::vector<std::string> ClientEnvironment() const;
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

private:
    std::string runtimeDir;
    std::string socket = "quorvane-wayland";
    std::unique_ptr<Process> server;
    bool started = false;
};

// Debian's openbox on an X server: as it comes, honouring the position a program asks for, or
// placing every window itself, in the middle of the screen, whatever the program asks.
class Openbox {
public:
    enum class Placement { AsAsked, Itself };
    Openbox(const std::string& xDisplay, Placement placement);
    ~Openbox();

private:
    std::string configDir;
    std::unique_ptr<Process> manager;
};

class PulseServer {
public:
    // script: the one under scripts/ that starts it, pulse-test-server or pipewire-test-server.
    explicit PulseServer(std::string dir, std::string script = "pulse-test-server");
    ~PulseServer();
    std::string Address() const { return address; }
    void Kill(); // as if the server crashed
    void Restart();

private:
    void Start();
    std::string dir;
    std::string script;
    std::string address;
};

// A tone played into the test sink for as long as the object lives.
class Tone {
public:
    Tone(const PulseServer& pulse, double frequency, double amplitude, int seconds);
    ~Tone();

private:
    std::string file;
    std::unique_ptr<Process> player;
};

struct Box {
    int Left, Top, Width, Height;
    bool Contains(const Box& b) const {
        return b.Left >= Left && b.Top >= Top && b.Left + b.Width <= Left + Width &&
               b.Top + b.Height <= Top + Height;
    }
};

// The X side: find windows, press keys, take pictures, ask windows to close.
class Screen {
public:
    explicit Screen(const std::string& display);
    ~Screen();
    // The top-level window with this title, waiting for it within the bound; 0 if none came.
    unsigned long FindWindow(const std::string& title, std::chrono::milliseconds bound);
    void Focus(unsigned long window);
    // Keys as xdotool names them, e.g. "alt+s", "Down", "Return".
    void Keys(const std::vector<std::string>& keys);
    QImage Grab(unsigned long window);
    // What a window manager's close button sends.
    void RequestClose(unsigned long window);
    // The window's icons as _NET_WM_ICON holds them, one image per size.
    std::vector<QImage> Icons(unsigned long window);
    // The class part of WM_CLASS, what a desktop entry's StartupWMClass names.
    std::string WindowClass(unsigned long window);
    // A left click at a point of the window, in its pixels.
    void Click(unsigned long window, int x, int y);
    // The pointer moved to a point of the window, in its pixels.
    void PointerTo(unsigned long window, int x, int y);
    // The pointer moved to the screen's bottom-right corner, away from every window.
    void PointerAway();
    // A plain window of another client over that part of the window (its pixels), shown at once;
    // Uncover takes it away again, and what it covered has to be drawn again.
    unsigned long Cover(unsigned long window, const Box& part);
    void Uncover(unsigned long cover);
    // The window with the frame a window manager put around it (_NET_FRAME_EXTENTS), in screen
    // pixels; nothing while it has none.
    std::optional<Box> FrameGeometry(unsigned long window);
    // The frame once it has kept still for a moment, or nothing when it has none by the bound.
    std::optional<Box> SettledFrameGeometry(unsigned long window, std::chrono::milliseconds bound);
    // What the window manager leaves to windows (_NET_WORKAREA); the whole screen without one.
    Box WorkArea();
    // A dock along the bottom edge that reserves its height, as a desktop's task bar does.
    void AddBottomPanel(int height);

private:
    std::string display;
    ::_XDisplay* x = nullptr;
};

constexpr int TracePanelLeft = 56; // client x of the trace panel
constexpr int TracePanelWidth = 688;
// From the panel's bottom to the window's: the layout rule keeps the client's last 104 rows for
// the frequency scale, the frames and the controls below.
constexpr int TracePanelBottomMargin = 104;
// The Start button's middle: a fixed column, and rows counted from the window's bottom.
constexpr int StartButtonMiddleX = 716;
constexpr int StartButtonMiddleFromBottom = 48;

// What the screenshots show of the main window, whose top-left corner is the image's: the row
// of the trace panel's top, the panel column where the trace climbs highest, whether the level
// bar shows. Any window size: the panel's bottom follows the window's as the layout rule has it.
// Rows are the image's device pixels, columns logical ones, at the given ratio of the two.
int TracePanelTop(const QImage& window, int ratio = 1);
int PeakColumn(const QImage& window, int ratio = 1);
bool HasLevelBar(const QImage& window);
// Whether a pixel of the trace panel holds ink.
bool Ink(QRgb pixel);
// The picture once its trace peaks in the expected column, or as it is when the bound runs out.
QImage WaitForPeak(const std::function<QImage()>& grab, int column, int ratio = 1);

std::string BinaryDir();
std::string SourceDir();
std::string ArtefactDir();

} // namespace e2e
