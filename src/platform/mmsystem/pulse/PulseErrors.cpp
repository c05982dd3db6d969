// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseErrors.h"

#include <pulse/def.h>

namespace mmsystem::pulse {

MMRESULT ResultOfPulseError(int error) {
    switch (error) {
    case PA_OK:
        return MMSYSERR_NOERROR;
    // The source named is not there (any more).
    case PA_ERR_NOENTITY:
        return MMSYSERR_BADDEVICEID;
    // The server is gone, does not answer, or speaks another protocol; a source removed while
    // opening kills the stream.
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_PROTOCOL:
    case PA_ERR_VERSION:
    case PA_ERR_KILLED:
    case PA_ERR_IO:
        return MMSYSERR_NODRIVER;
    // The server is there but will not serve us.
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return MMSYSERR_NOTENABLED;
    case PA_ERR_BUSY:
        return MMSYSERR_ALLOCATED;
    // The stream's sample format or channel map refused.
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
        return WAVERR_BADFORMAT;
    case PA_ERR_NOTIMPLEMENTED:
        return MMSYSERR_NOTSUPPORTED;
    default:
        return MMSYSERR_ERROR;
    }
}

} // namespace mmsystem::pulse
