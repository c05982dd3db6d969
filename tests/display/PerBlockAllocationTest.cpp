// The per-block path, analysis and painting, allocates nothing from the heap. This binary
// replaces the global allocation functions to count what happens while a block is handled.
#include "display/LevelMeter.h"
#include "display/Trace.h"
#include "dsp/Analysis.h"
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>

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
    // Hidden panels: what is counted is our own code. Qt's repaint bookkeeping for a shown
    // widget (a dirty region and an update request per event-loop turn) is the library's.
    TPanel trace(nullptr), bar(nullptr), lamp(nullptr);
    trace.SetBevelOuter(TBevelCut::bvNone);
    trace.SetColor(clWhite);
    trace.resize(688, 391);
    bar.resize(291, 9);
    lamp.resize(41, 9);

    const fft Fft(12);
    static std::int32_t Window[FrameSamples];
    FillWindow(Window);
    static std::int16_t previous[BlockSamples], current[BlockSamples];
    for (int n = 0; n < BlockSamples; ++n) {
        previous[n] = static_cast<std::int16_t>((n * 7919) % 65536 - 32768);
        current[n] = static_cast<std::int16_t>(n % 2 ? 32767 : -32768);
    }
    auto work = std::make_unique<AnalysisWork>();
    auto result = std::make_unique<AnalysisResult>();
    // First use sizes the surfaces; that is not per block.
    trace.Surface();
    bar.Surface();
    lamp.Surface();

    counting = true;
    for (std::int32_t HScale : {1, 2, 3, -1}) {
        for (std::int32_t VScale : {1, 2, -2, 100, 70}) {
            AnalyseBlock(previous, current, Window, Fft, VScale, *work, *result);
            SetClipLamp(lamp, result->Clipping);
            DrawLevelMeter(bar, result->SampleMax, result->SampleMin);
            DrawTrace(trace, result->DisplayValues, result->Clipping, HScale, 32);
        }
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    ASSERT_TRUE(result->Clipping);
    EXPECT_EQ(trace.Surface().pixel(0, 390), qRgb(255, 0, 0)) << "the blocks were painted";
}

} // namespace
