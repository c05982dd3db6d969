// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram of the real program in a real X window: Ctrl+G opens it beside the main
// window, a 2 kHz tone recorded from a real sound server draws a bright line at 2 kHz that
// grows from the right edge, also behind an open menu and a box, and Ctrl+G closes it again.
#include "Desktop.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

namespace e2e {
namespace {

// The picture's frame: the rows and columns inside the black line drawn round it, found from
// the window's middle column and middle row.
struct Plot {
    int Top, Bottom, Left, Right; // inclusive
};

bool Frame(QRgb p) {
    return (p & 0xFFFFFFu) == 0;
}

std::optional<Plot> FindPlot(const QImage& shot) {
    auto inside = [](auto at, int length, int middle) -> std::optional<std::pair<int, int>> {
        int low = middle, high = middle;
        while (low > 0 && !Frame(at(low - 1)))
            --low;
        while (high + 1 < length && !Frame(at(high + 1)))
            ++high;
        if (low == 0 || high == length - 1)
            return std::nullopt;
        return std::pair{low, high};
    };
    const int midX = shot.width() / 2, midY = shot.height() / 2;
    const auto rows = inside([&](int y) { return shot.pixel(midX, y); }, shot.height(), midY);
    const auto columns = inside([&](int x) { return shot.pixel(x, midY); }, shot.width(), midX);
    if (!rows || !columns)
        return std::nullopt;
    return Plot{rows->first, rows->second, columns->first, columns->second};
}

bool Bright(QRgb p) {
    return QColor::fromRgb(p).lightness() > 180;
}

// The row of the plot's last column that is brightest, or -1 when none is bright.
int BrightestRow(const QImage& shot, const Plot& plot, int x) {
    int best = -1, lightest = 0;
    for (int y = plot.Top; y <= plot.Bottom; ++y) {
        const int l = QColor::fromRgb(shot.pixel(x, y)).lightness();
        if (l > lightest) {
            lightest = l;
            best = y;
        }
    }
    return Bright(shot.pixel(x, best)) ? best : -1;
}

// The columns of the plot that show the line.
int LinedColumns(const QImage& shot, const Plot& plot) {
    int lined = 0;
    for (int x = plot.Left; x <= plot.Right; ++x)
        lined += BrightestRow(shot, plot, x) >= 0;
    return lined;
}

TEST(SpectrogramE2E, CtrlGShowsItAndATwoKilohertzToneDrawsABrightLineThere) {
    Xvfb x;
    PulseServer pulse("/tmp/quorvane-spectrogram-e2e", "pulse-test-server");
    Tone tone(pulse, 2000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-spectrogram-e2e"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.Focus(window);
    screen.Keys({"alt+s"});
    // 2 kHz is bin 185.8, drawn in columns 185 and 186 of the trace.
    WaitForPeak([&] { return screen.Grab(window); }, 185);

    screen.Keys({"ctrl+g"});
    const unsigned long spectrogram = screen.FindWindow("Spectrogram", 5s);
    ASSERT_NE(spectrogram, 0u) << "Ctrl+G showed no spectrogram";
    std::this_thread::sleep_for(3s);
    const QImage shot = screen.Grab(spectrogram);
    shot.save(QString::fromStdString(ArtefactDir() + "/spectrogram-2khz.png"));
    const std::optional<Plot> plot = FindPlot(shot);
    ASSERT_TRUE(plot) << "no framed picture in the window";
    const int height = plot->Bottom - plot->Top + 1;
    ASSERT_GT(height, 200);

    // Bin 185.8 of 2048 on the normal scale, the axis stretched over the picture's height.
    const int expected = plot->Bottom - int(185.8 / 2048 * height);
    int lined = 0;
    for (int x = plot->Right - 30; x <= plot->Right; ++x) {
        const int row = BrightestRow(shot, *plot, x);
        EXPECT_NEAR(row, expected, 2) << "column " << x;
        lined += row >= 0;
        // The rest of the column is dark: one line, not a bright picture.
        for (int y = plot->Top; y <= plot->Bottom; y += 7) {
            if (std::abs(y - expected) > 12) {
                EXPECT_FALSE(Bright(shot.pixel(x, y))) << x << ", " << y;
            }
        }
    }
    std::printf("the line at row %d of %d, in %d of the last 31 columns\n", plot->Bottom - expected,
                height, lined);
    // The picture started empty with the window: three seconds fill some 65 columns from the
    // right, and the left half is still dark.
    for (int x = plot->Left; x < (plot->Left + plot->Right) / 2; x += 5)
        EXPECT_EQ(BrightestRow(shot, *plot, x), -1) << "column " << x;

    // Behind an open menu of the main window it goes on drawing, a column a block.
    screen.Focus(window);
    screen.Keys({"alt+v"});
    std::this_thread::sleep_for(300ms);
    const int before = LinedColumns(screen.Grab(spectrogram), *plot);
    std::this_thread::sleep_for(1s);
    const int after = LinedColumns(screen.Grab(spectrogram), *plot);
    screen.Keys({"Escape"});
    std::printf("%d columns of the line with the menu open, %d a second later\n", before, after);
    EXPECT_GE(after - before, 15);

    // And behind a box, whose loop handles the blocks: Help, its last item, About.
    screen.Keys({"alt+h", "h", "Up", "Return"});
    const unsigned long about = screen.FindWindow("About Quorvane", 5s);
    ASSERT_NE(about, 0u) << "the About box did not open";
    const int boxed = LinedColumns(screen.Grab(spectrogram), *plot);
    std::this_thread::sleep_for(1s);
    const int later = LinedColumns(screen.Grab(spectrogram), *plot);
    std::printf("%d columns of the line behind the box, %d a second later\n", boxed, later);
    EXPECT_GE(later - boxed, 15);
    screen.Focus(about);
    screen.Keys({"Return"});

    screen.Focus(spectrogram);
    screen.Keys({"ctrl+g"});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(screen.FindWindow("Spectrogram", 0ms), 0u) << "Ctrl+G did not close it";
    EXPECT_TRUE(program.Running());
    // Open again, it goes with the main window.
    screen.Focus(window);
    screen.Keys({"ctrl+g"});
    EXPECT_NE(screen.FindWindow("Spectrogram", 5s), 0u);
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

} // namespace
} // namespace e2e
