// SPDX-License-Identifier: GPL-3.0-or-later
// The picture that measure --png writes, as the bytes of a PNG file: by default the report (the
// mean and greatest spectrum over the blocks, with the window's scales, a title and a legend),
// or with --png-style trace the window's trace panel of the last block, pixel for pixel.
#pragma once

#include "cli/Measurement.h"
#include "cli/Options.h"

#include <cstdint>
#include <string>

class QImage;

namespace cli {

// The vertical scale of the picture: --vscale where given; otherwise 100 dB for the report, on
// which music and noise show, and the window's first scale, x2 linear, for the trace.
std::int32_t PictureVScale(const Options& o);

// An image as PNG bytes; false with why in error where it cannot be encoded.
bool EncodePng(const QImage& image, std::string& png, std::string& error);

// The picture of a measure of `source` (a file's path or an input's description).
bool MeasurePng(const Options& o, const Measurement& m, const std::string& source, std::string& png,
                std::string& error);

} // namespace cli
