// SPDX-License-Identifier: GPL-3.0-or-later
// What each block's paint event costs after the drawing: the trace panel's surface copied into
// the window's backing store through Qt's paint path (painter, paint event, image copy), at the
// design size and at the size the panel takes in a 1920x1080 window, into an image of the
// backing store's format on a 24-bit X screen (RGB32, the surface's own) and on a 32-bit one
// (premultiplied ARGB32, into which an opaque RGB32 image copies as it is).
#include "platform/vcl/ExtCtrls.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

void BM_PanelPaintCopy(benchmark::State& state) {
    TPanel panel(nullptr);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(int(state.range(0)), int(state.range(1)));
    panel.Repaint();
    const auto format =
        state.range(2) == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage store(panel.size(), format);
    for (auto _ : state) {
        // No background: the panel paints every pixel, as in the window.
        panel.render(&store, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 4);
}
BENCHMARK(BM_PanelPaintCopy)
    ->ArgNames({"width", "height", "depth"})
    ->ArgsProduct({{688}, {391}, {24, 32}})
    ->Args({1848, 934, 24});

} // namespace
