// SPDX-License-Identifier: GPL-3.0-or-later
// The trace panel as the window shows a block: a white panel of the given size, with DrawTrace
// painting the block on it through the same device contexts. Needs no display: where no
// application object exists yet, one is made on Qt's offscreen platform for the picture.
#pragma once

#include "dsp/Analysis.h"

#include <cstdint>

class QImage;

namespace cli {

// The panel's pixels after DrawTrace of result under HScale.
QImage TracePicture(const AnalysisResult& result, std::int32_t HScale, int width, int height);

} // namespace cli
