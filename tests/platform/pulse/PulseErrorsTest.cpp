// SPDX-License-Identifier: GPL-3.0-or-later
// Which result code, and so which text in the failure box, each server error gives.
#include "platform/mmsystem/pulse/PulseErrors.h"

#include <pulse/def.h>

#include <gtest/gtest.h>

namespace {

using mmsystem::pulse::ResultOfPulseError;

TEST(PulseErrors, MapByCause) {
    const struct {
        int error;
        MMRESULT result;
    } cases[] = {
        {PA_OK, MMSYSERR_NOERROR},
        // The source is not there.
        {PA_ERR_NOENTITY, MMSYSERR_BADDEVICEID},
        // The server is gone or does not answer.
        {PA_ERR_CONNECTIONREFUSED, MMSYSERR_NODRIVER},
        {PA_ERR_CONNECTIONTERMINATED, MMSYSERR_NODRIVER},
        {PA_ERR_TIMEOUT, MMSYSERR_NODRIVER},
        {PA_ERR_INVALIDSERVER, MMSYSERR_NODRIVER},
        {PA_ERR_PROTOCOL, MMSYSERR_NODRIVER},
        {PA_ERR_VERSION, MMSYSERR_NODRIVER},
        {PA_ERR_KILLED, MMSYSERR_NODRIVER},
        {PA_ERR_IO, MMSYSERR_NODRIVER},
        // It is there but refuses us.
        {PA_ERR_ACCESS, MMSYSERR_NOTENABLED},
        {PA_ERR_AUTHKEY, MMSYSERR_NOTENABLED},
        {PA_ERR_BUSY, MMSYSERR_ALLOCATED},
        // The format.
        {PA_ERR_NOTSUPPORTED, WAVERR_BADFORMAT},
        {PA_ERR_INVALID, WAVERR_BADFORMAT},
        {PA_ERR_NOTIMPLEMENTED, MMSYSERR_NOTSUPPORTED},
        // Nothing more to say than that it failed.
        {PA_ERR_INTERNAL, MMSYSERR_ERROR},
        {PA_ERR_UNKNOWN, MMSYSERR_ERROR},
        {PA_ERR_BADSTATE, MMSYSERR_ERROR},
        {PA_ERR_MAX, MMSYSERR_ERROR},
        {-1, MMSYSERR_ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultOfPulseError(c.error), c.result) << "error " << c.error;
}

} // namespace
