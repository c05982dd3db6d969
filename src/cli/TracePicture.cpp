// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TracePicture.h"

#include "cli/OffscreenApplication.h"
#include "display/Trace.h"
#include "platform/vcl/ExtCtrls.h"

#include <QImage>

namespace cli {

QImage TracePicture(const AnalysisResult& result, std::int32_t HScale, int width, int height) {
    OffscreenApplication application;
    // Panel1 as the form describes it: white, no bevel.
    TPanel panel(nullptr);
    panel.resize(width, height);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    DrawTrace(panel, result.DisplayValues, result.Clipping, HScale, TracePixelDivisor);
    return panel.Surface().copy();
}

} // namespace cli
