// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/alsa/AlsaErrors.h"

#include <cerrno>

namespace mmsystem::alsa {

MMRESULT ResultOfOpenError(int error) {
    switch (-error) {
    case 0:
        return MMSYSERR_NOERROR;
    // No card behind the name (none installed, or unplugged), or a plugin's server gone or not
    // answering in time: the device identifier itself was fine.
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EPIPE:
    case ESHUTDOWN:
        return MMSYSERR_NODRIVER;
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    // The device node is there but not ours to open.
    case EACCES:
    case EPERM:
        return MMSYSERR_NOTENABLED;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_ERROR;
    }
}

} // namespace mmsystem::alsa
