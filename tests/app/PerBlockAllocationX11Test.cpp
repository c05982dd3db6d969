// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block path on the real X11 path: the window shown on an X server of the test's own,
// its panels drawn into windows of their own through memory shared with the server, each block
// recorded on a thread of its own and handled in the window's event loop. Every allocation of
// every thread is counted (tests/support/AllocationCount.h); the only ones allowed are libxcb's,
// for what the server sends, and of those two a block: the answer that tells that the block's
// parts were read, which libxcb reads into a buffer and keeps in a list node until it is taken.
// The live spectrogram, open, puts its picture through the same shared memory and answer.
#include "app/SpectrogramView.h"
#include "app/SpectrogramWindow.h"
#include "display/LevelMeter.h"
#include "platform/vcl/Dialogs.h"
#include "tests/app/PerBlockRun.h"
#include "tests/support/AllocationCount.h"

#include <QAction>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the paint events of the watched widgets.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    long paints = 0;
};

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// What the spectrogram's window shows: its ring with the newest column at the right edge.
QImage ShownPicture(const QImage& ring, int newest) {
    QImage picture(ring.size(), ring.format());
    for (int x = 0; x < ring.width(); ++x) {
        const int from = (newest + 1 + x) % ring.width();
        for (int y = 0; y < ring.height(); ++y)
            picture.setPixel(x, y, ring.pixel(from, y));
    }
    return picture;
}

// With the live spectrogram open beside the window or not.
void RecordOnX11(bool spectrogram) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::vector<TMessageBoxRequest> boxes;
    SetMessageBoxPresenter([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    {
        // Noise of a loudness that changes from block to block, so that the trace changes in
        // most columns and the level bar with every block, as with music; one sample of each
        // block at full scale, so the lamp stays lit and the trace red.
        RecordingForm recording([](std::int16_t* samples, std::size_t count, std::uint64_t first) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t n = first + i;
                const std::uint32_t noise = std::uint32_t(n * 2654435761u) >> 17; // 0 ... 32767
                const int gain = 1 + int(n / BlockSamples % 7);
                samples[i] =
                    n % BlockSamples == 0 ? 32767 : std::int16_t((int(noise) - 16384) * gain / 8);
            }
        });
        TForm1& form = *recording.form;
        ASSERT_TRUE(form.Recording);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (spectrogram) {
            form.Spectrogram1->trigger();
            ASSERT_TRUE(form.Spectrogram);
            // Beside the main window on this small screen, covering none of it, so that both
            // windows can be read back.
            form.Spectrogram->setGeometry(form.frameGeometry().right() + 4, 0, 280, 220);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Spectrogram));
        }
        PerBlockRun run(recording);
        // The first blocks make the panels' shared surfaces and their windows' contexts, and
        // light the lamp; then the window's own events of being shown are let pass.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(run.Block());
        Settle();

        PaintCounter counter;
        form.Panel1->installEventFilter(&counter);
        form.Panel2->installEventFilter(&counter);
        if (spectrogram)
            form.Spectrogram->View()->installEventFilter(&counter);
        int blocks = 0;
        long ours = 0, xcb = 0;
        std::string callers;
        for (QAction* vertical : {form.x1linear1, form.x2linear1, form.squarerootcompressed1,
                                  form.N100dBlogarithmic1, form.Aweighted70dB1}) {
            vertical->trigger();
            QCoreApplication::processEvents();
            for (int i = 0; i < 4; ++i) {
                allocations::Start();
                const bool handled = run.Block();
                const allocations::Counts counts = allocations::Stop();
                ASSERT_TRUE(handled) << "block " << blocks;
                if (counts.All > counts.ByXcb && callers.empty())
                    callers = allocations::Callers();
                ours += counts.All - counts.ByXcb;
                xcb += counts.ByXcb;
                ++blocks;
            }
        }
        form.Panel1->removeEventFilter(&counter);
        form.Panel2->removeEventFilter(&counter);
        if (spectrogram)
            form.Spectrogram->View()->removeEventFilter(&counter);
        std::printf("%d blocks: %ld allocations by libxcb, %ld by anything else\n", blocks, xcb,
                    ours);
        EXPECT_EQ(ours, 0) << "first allocations asked for by:\n" << callers;
        EXPECT_LE(xcb, 2 * blocks);
        // The blocks reached the panels' windows without a paint event: through shared memory.
        EXPECT_EQ(counter.paints, 0);
        const QImage& surface = form.Panel1->Surface();
        const QImage shown = form.screen()
                                 ->grabWindow(form.Panel1->winId())
                                 .toImage()
                                 .convertToFormat(surface.format());
        EXPECT_EQ(shown, surface) << "the trace panel's window shows its surface";
        EXPECT_EQ(shown.pixel(0, shown.height() - 1), qRgb(255, 0, 0)) << "the blocks were painted";
        EXPECT_EQ(form.Panel3->Color(), TColor(ClipLampLit));
        if (spectrogram) {
            SpectrogramView& view = *form.Spectrogram->View();
            const QImage& ring = view.Ring();
            EXPECT_EQ(form.Spectrogram->Columns().FramesAdded(), std::uint64_t(blocks + 3));
            EXPECT_EQ(
                form.screen()->grabWindow(view.winId()).toImage().convertToFormat(ring.format()),
                ShownPicture(ring, view.Newest()))
                << "the spectrogram's window shows its picture, the newest column on the right";
        }
    }
    SetMessageBoxPresenter({});
    EXPECT_TRUE(boxes.empty());
}

TEST(PerBlockPathOnX11, AllocatesOnlyTheServersAnswerOnceABlock) {
    RecordOnX11(false);
}

TEST(PerBlockPathOnX11, WithTheSpectrogramOpenAllocatesOnlyTheServersAnswerOnceABlock) {
    RecordOnX11(true);
}

} // namespace
