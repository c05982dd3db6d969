// The real program in a real X window, recording what a real sound server plays.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace e2e {
namespace {

constexpr int TracePanelLeft = 56; // client x of the trace panel
constexpr int TracePanelWidth = 688;
constexpr int TracePanelHeight = 391;

// The top row of the trace panel: the first white pixel of the scale column beside it. All in
// the window's device pixels, ratio to a logical one.
int TracePanelTop(const QImage& window, int ratio) {
    for (int y = 0; y < window.height(); ++y)
        if ((window.pixel(TracePanelLeft * ratio - 1, y) & 0xFFFFFF) == 0xFFFFFF)
            return y;
    return -1;
}

bool Ink(QRgb p) {
    return qRed(p) + qGreen(p) + qBlue(p) < 200;
}

// The logical panel column in which the trace climbs highest.
int PeakColumn(const QImage& window, int ratio = 1) {
    const int top = TracePanelTop(window, ratio);
    if (top < 0)
        return -1;
    int best = -1, bestRow = top + TracePanelHeight * ratio;
    for (int x = 0; x < TracePanelWidth * ratio; ++x)
        for (int y = top; y < top + TracePanelHeight * ratio; ++y) {
            if (Ink(window.pixel(TracePanelLeft * ratio + x, y))) {
                if (y < bestRow)
                    bestRow = y, best = x / ratio;
                break;
            }
        }
    return best;
}

bool HasLevelBar(const QImage& window) {
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if ((window.pixel(x, y) & 0xFFFFFF) == qRgb(0, 208, 96) - 0xFF000000u)
                return true;
    return false;
}

// The window once its trace peaks in the expected column, or as it is when the bound runs out.
QImage WaitForPeak(Screen& screen, unsigned long window, int column, int ratio = 1) {
    const auto start = std::chrono::steady_clock::now();
    QImage shot;
    do {
        std::this_thread::sleep_for(100ms);
        shot = screen.Grab(window);
    } while (PeakColumn(shot, ratio) != column && std::chrono::steady_clock::now() - start < 10s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("peak in column %d after %lld ms\n", column, static_cast<long long>(ms.count()));
    return shot;
}

TEST(WindowE2E, TracePeakLevelBarStopAndClose) {
    Xvfb x;
    PulseServer pulse("/tmp/quorvane-window-e2e");
    Tone tone(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";

    // The sink's monitor is the server's only source, so it is the selected entry.
    screen.Focus(window);
    screen.Keys({"alt+s"});
    QImage normal = WaitForPeak(screen, window, 93);
    normal.save(QString::fromStdString(ArtefactDir() + "/window-normal.png"));
    // 1 kHz is bin 93 (1000 / 10.7666), drawn in column 93 on the normal scale.
    EXPECT_EQ(PeakColumn(normal), 93);
    EXPECT_TRUE(HasLevelBar(normal));

    // Horizontal scale, fourth item: Logarithmic. Column 128 ln(93 * 10.7666 / 20) = 500.
    screen.Keys({"alt+h", "Down", "Down", "Down", "Return"});
    QImage logarithmic = WaitForPeak(screen, window, 500);
    logarithmic.save(QString::fromStdString(ArtefactDir() + "/window-logarithmic.png"));
    EXPECT_EQ(PeakColumn(logarithmic), 500);

    screen.Keys({"alt+p"});
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program.Running());
    const auto closedAt = std::chrono::steady_clock::now();
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(1s), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, 1s);
}

// QT_SCALE_FACTOR=2, as on a 192-dpi screen: the trace is drawn with the screen's own pixels,
// not at half resolution and doubled, and peaks in the same logical column.
TEST(WindowE2E, AtRatioTwoTheTraceIsDrawnWithDevicePixels) {
    Xvfb x(2560, 1600);
    PulseServer pulse("/tmp/quorvane-window-e2e-2x");
    Tone tone(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "QT_SCALE_FACTOR=2",
                     "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e-2x"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.Focus(window);
    screen.Keys({"alt+s"});
    const QImage shot = WaitForPeak(screen, window, 93, 2);
    shot.save(QString::fromStdString(ArtefactDir() + "/window-normal@2x.png"));
    EXPECT_EQ(PeakColumn(shot, 2), 93);

    // 2x2 blocks of the trace panel that hold ink: most are not uniform.
    const int top = TracePanelTop(shot, 2);
    ASSERT_GE(top, 0);
    int inked = 0, mixed = 0;
    for (int y = top; y + 1 < top + TracePanelHeight * 2; y += 2)
        for (int x = TracePanelLeft * 2; x < (TracePanelLeft + TracePanelWidth) * 2; x += 2) {
            const int n = Ink(shot.pixel(x, y)) + Ink(shot.pixel(x + 1, y)) +
                          Ink(shot.pixel(x, y + 1)) + Ink(shot.pixel(x + 1, y + 1));
            inked += n > 0;
            mixed += n > 0 && n < 4;
        }
    std::printf("%d of %d inked 2x2 blocks of the trace not uniform\n", mixed, inked);
    EXPECT_GT(2 * mixed, inked);

    screen.Keys({"alt+p"});
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

} // namespace
} // namespace e2e
