// SPDX-License-Identifier: GPL-3.0-or-later
// How much recorded sound the server hands the record stream at a time, per channel. The
// latency tool records with the same, so that it is handed the same pieces at the same moments.
#pragma once

#include "format/AudioFormat.h"

namespace mmsystem::pulse {

// A quarter block (11.6 ms): the server hands over what it has recorded at least that often,
// so a block is on its way within that of its last sample. With a whole block per fragment a
// block could wait most of a block more: PulseAudio hands over what its clock says has passed
// (about 2052 samples when asked for 2048), so its pieces drift against the blocks, and
// PipeWire at another rate than the recording's resamples into pieces of varying length.
constexpr int FragmentFrames = BlockSamples / 4;

} // namespace mmsystem::pulse
