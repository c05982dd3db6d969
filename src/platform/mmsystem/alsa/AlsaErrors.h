// SPDX-License-Identifier: GPL-3.0-or-later
// The result code that fits an ALSA error, by cause: no device or no driver, busy, refused,
// format refused. Pure, so that the table is tested without a sound card.
#pragma once

#include "platform/mmsystem/mmsystem.h"

namespace mmsystem::alsa {

// error is what snd_pcm_open answers: 0 or a negative errno value.
MMRESULT ResultOfOpenError(int error);

} // namespace mmsystem::alsa
