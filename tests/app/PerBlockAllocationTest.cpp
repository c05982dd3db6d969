// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block path allocates nothing from the heap: on the capture thread, the samples filling a
// header, its completion and the posting of its message; on the GUI thread, the wake-up by the
// message queue and TForm1::MMWimData from the header wait to the hand-back, the live
// spectrogram's column included, with the trace's memory off, on and frozen. This binary counts
// every allocation of every thread (tests/support/AllocationCount.h) while a block is recorded and
// its message handled in the window's event loop.
#include "app/SpectrogramWindow.h"
#include "display/LevelMeter.h"
#include "platform/vcl/Dialogs.h"
#include "tests/app/PerBlockRun.h"
#include "tests/support/AllocationCount.h"

#include <QAction>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records blocks across every horizontal and a few vertical scales, counting allocations while
// each is recorded and handled; with the live spectrogram open beside the window or not; and, with
// memory, the same again with every line of the trace's memory on (the held peaks, the longest
// average and a reference) and again frozen with them.
void RecordCountingAllocations(bool spectrogram, bool memory) {
    std::vector<TMessageBoxRequest> boxes;
    SetMessageBoxPresenter([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    {
        // Every sample at full scale, alternating in sign: the lamp lights and the trace is red.
        RecordingForm recording([](std::int16_t* samples, std::size_t count, std::uint64_t first) {
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = (first + i) % 2 ? 32767 : -32768;
        });
        TForm1& form = *recording.form;
        ASSERT_TRUE(form.Recording);
        if (spectrogram) {
            form.Spectrogram1->trigger();
            ASSERT_TRUE(form.Spectrogram);
            // Not shown, as the main window is not.
            form.Spectrogram->hide();
        }
        // The window is never shown: what is counted is our own code, not Qt's repaint
        // bookkeeping for a visible widget (the X11 case shows it). It has its window handle
        // though, as a shown one has: without it, Qt looks the screen up, with a list made
        // each time, whenever the panels ask for their pixel ratio. The first block sizes the
        // panels' surfaces, which is not per block.
        form.winId();
        PerBlockRun run(recording);
        ASSERT_TRUE(run.Block());
        int blocks = 1;
        long allocated = 0;
        std::string callers;
        for (int phase = 0; phase < (memory ? 3 : 1); ++phase) {
            if (phase == 1) {
                form.Peakhold1Click(nullptr);
                for (int step = 0; step < 3; ++step)
                    form.Average1Click(nullptr);
                form.Storereference1Click(nullptr);
                ASSERT_EQ(form.Memory.AverageLength(), 64);
                ASSERT_TRUE(form.Memory.HasReference());
            } else if (phase == 2) {
                form.Freeze1Click(nullptr);
                ASSERT_TRUE(form.Frozen);
            }
            for (QAction* horizontal :
                 {form.HNormal1, form.HCompressedx21, form.HCompressedx31, form.HLogarithmic1}) {
                horizontal->trigger();
                for (QAction* vertical :
                     {form.x1linear1, form.x2linear1, form.squarerootcompressed1,
                      form.N100dBlogarithmic1, form.Aweighted70dB1}) {
                    vertical->trigger();
                    // What the menu posted is handled now, as the loop would long before the
                    // block.
                    QCoreApplication::processEvents();
                    allocations::Start();
                    const bool handled = run.Block();
                    const allocations::Counts counts = allocations::Stop();
                    ASSERT_TRUE(handled) << "block " << blocks;
                    if (counts.All > 0 && callers.empty())
                        callers = allocations::Callers();
                    allocated += counts.All;
                    ++blocks;
                }
            }
        }
        EXPECT_EQ(allocated, 0) << "first allocations asked for by:\n" << callers;
        if (memory) {
            // Fed while on, and not while frozen.
            EXPECT_EQ(form.Memory.HoldCount(), 20u);
        }
        // Every message was handled in full: the ring went round and each block was handed back.
        EXPECT_EQ(form.CurrentBlock, blocks % QueuedBlocks);
        EXPECT_EQ(recording.sim.Adds(), 4u + blocks);
        EXPECT_EQ(form.Panel3->Color(), TColor(ClipLampLit));
        const QImage& trace = form.Panel1->Surface();
        EXPECT_EQ(trace.pixel(0, trace.height() - 1), qRgb(255, 0, 0)) << "the blocks were painted";
        if (spectrogram) {
            EXPECT_EQ(form.Spectrogram->Columns().FramesAdded(), std::uint64_t(blocks));
        }
    }
    SetMessageBoxPresenter({});
    EXPECT_TRUE(boxes.empty());
}

TEST(PerBlockPath, AllocatesNothing) {
    RecordCountingAllocations(false, false);
}

TEST(PerBlockPath, AllocatesNothingWithTheSpectrogramOpen) {
    RecordCountingAllocations(true, false);
}

TEST(PerBlockPath, AllocatesNothingWithTheTraceMemoryOnAndFrozen) {
    RecordCountingAllocations(true, true);
}

} // namespace
