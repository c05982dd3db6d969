// SPDX-License-Identifier: GPL-3.0-or-later
// The result code that fits a PulseAudio error, by cause: no such source, server gone, busy,
// format refused. Pure, so that the table is tested without a server.
#pragma once

#include "platform/mmsystem/mmsystem.h"

namespace mmsystem::pulse {

// error is a PA_ERR_* value (pa_context_errno); PA_OK gives MMSYSERR_NOERROR.
MMRESULT ResultOfPulseError(int error);

} // namespace mmsystem::pulse
