// SPDX-License-Identifier: GPL-3.0-or-later
// Which result code, and so which text in the failure box, each error of an ALSA open gives.
#include "platform/mmsystem/alsa/AlsaErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using mmsystem::alsa::ResultOfOpenError;

TEST(AlsaErrors, MapByCause) {
    const struct {
        int error;
        MMRESULT result;
    } cases[] = {
        {0, MMSYSERR_NOERROR},
        // No card behind the name, or the server a plugin leads to is gone or hangs: the
        // identifier was fine, the driver is missing.
        {-ENOENT, MMSYSERR_NODRIVER},
        {-ENODEV, MMSYSERR_NODRIVER},
        {-ENXIO, MMSYSERR_NODRIVER},
        {-ECONNREFUSED, MMSYSERR_NODRIVER},
        {-ETIMEDOUT, MMSYSERR_NODRIVER},
        {-EPIPE, MMSYSERR_NODRIVER},
        {-ESHUTDOWN, MMSYSERR_NODRIVER},
        // In use.
        {-EBUSY, MMSYSERR_ALLOCATED},
        {-EAGAIN, MMSYSERR_ALLOCATED},
        // Not ours to open.
        {-EACCES, MMSYSERR_NOTENABLED},
        {-EPERM, MMSYSERR_NOTENABLED},
        {-ENOMEM, MMSYSERR_NOMEM},
        {-EINVAL, MMSYSERR_ERROR},
        {-EIO, MMSYSERR_ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultOfOpenError(c.error), c.result) << "errno " << -c.error;
}

} // namespace
