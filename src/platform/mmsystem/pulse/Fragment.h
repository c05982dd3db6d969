// SPDX-License-Identifier: GPL-3.0-or-later
// How much recorded sound the server hands the record stream at a time, per channel. The
// latency tool records with the same, so that it is handed the same pieces at the same moments.
#pragma once

#include "format/AudioFormat.h"

namespace mmsystem::pulse {

// One block per fragment, so a block is delivered as soon as it is recorded.
constexpr int FragmentFrames = BlockSamples;

} // namespace mmsystem::pulse
