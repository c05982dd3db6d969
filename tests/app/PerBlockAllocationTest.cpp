// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block path allocates nothing from the heap: on the capture thread, the samples filling a
// header, its completion and the posting of its message; on the GUI thread, TForm1::MMWimData from
// the header wait to the hand-back, the live spectrogram's column included. This binary replaces
// the global allocation functions to count, on every thread, what happens while a block is recorded
// and its message handled.
#include "app/SpectrogramWindow.h"
#include "display/LevelMeter.h"
#include "platform/vcl/Dialogs.h"
#include "tests/app/RecordingForm.h"

#include <QAction>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting.load())
        ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Records blocks across every horizontal and a few vertical scales, counting allocations while
// each is recorded and handled; with the live spectrogram open beside the window or not.
void RecordCountingAllocations(bool spectrogram) {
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
        // bookkeeping for a visible widget. The first block sizes the panels' surfaces, which
        // is not per block.
        recording.RecordBlock();
        recording.HandleBlocks();

        // The device's side runs on a thread of its own, as a backend's does, made before
        // counting starts.
        std::binary_semaphore record{0}, recorded{0};
        bool done = false;
        std::thread capture([&] {
            for (;;) {
                record.acquire();
                if (done)
                    return;
                recording.RecordBlock();
                recorded.release();
            }
        });
        int blocks = 1;
        for (QAction* horizontal :
             {form.HNormal1, form.HCompressedx21, form.HCompressedx31, form.HLogarithmic1}) {
            horizontal->trigger();
            for (QAction* vertical : {form.x1linear1, form.x2linear1, form.squarerootcompressed1,
                                      form.N100dBlogarithmic1, form.Aweighted70dB1}) {
                vertical->trigger();
                counting = true;
                record.release();
                recorded.acquire();
                recording.HandleBlocks();
                counting = false;
                ++blocks;
            }
        }
        done = true;
        record.release();
        capture.join();
        EXPECT_EQ(allocations, 0);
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
    RecordCountingAllocations(false);
}

TEST(PerBlockPath, AllocatesNothingWithTheSpectrogramOpen) {
    RecordCountingAllocations(true);
}

} // namespace
