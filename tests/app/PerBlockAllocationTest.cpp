// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block path, TForm1::MMWimData from the header wait to the hand-back, allocates nothing
// from the heap. This binary replaces the global allocation functions to count what happens while
// a block message is handled.
#include "display/LevelMeter.h"
#include "platform/vcl/Dialogs.h"
#include "tests/app/RecordingForm.h"

#include <QAction>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
bool counting = false;
long allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (counting)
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

TEST(PerBlockPath, AllocatesNothing) {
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
        // The window is never shown: what is counted is our own code, not Qt's repaint
        // bookkeeping for a visible widget. The first block sizes the panels' surfaces, which
        // is not per block.
        recording.RecordBlock();
        recording.HandleBlocks();

        int blocks = 1;
        for (QAction* horizontal :
             {form.HNormal1, form.HCompressedx21, form.HCompressedx31, form.HLogarithmic1}) {
            horizontal->trigger();
            for (QAction* vertical : {form.x1linear1, form.x2linear1, form.squarerootcompressed1,
                                      form.N100dBlogarithmic1, form.Aweighted70dB1}) {
                vertical->trigger();
                recording.RecordBlock();
                counting = true;
                recording.HandleBlocks();
                counting = false;
                ++blocks;
            }
        }
        EXPECT_EQ(allocations, 0);
        // Every message was handled in full: the ring went round and each block was handed back.
        EXPECT_EQ(form.CurrentBlock, blocks % QueuedBlocks);
        EXPECT_EQ(recording.sim.Adds(), 4u + blocks);
        EXPECT_EQ(form.Panel3->Color(), TColor(ClipLampLit));
        const QImage& trace = form.Panel1->Surface();
        EXPECT_EQ(trace.pixel(0, trace.height() - 1), qRgb(255, 0, 0)) << "the blocks were painted";
    }
    SetMessageBoxPresenter({});
    EXPECT_TRUE(boxes.empty());
}

} // namespace
