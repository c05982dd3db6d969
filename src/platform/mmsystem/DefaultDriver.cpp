// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of backend: a sound server when one answers in time, else ALSA directly. Made
// again at every device count, so a server that starts or comes back is used from then on.
#include "platform/mmsystem/Driver.h"
#include "platform/mmsystem/alsa/AlsaDriver.h"
#include "platform/mmsystem/pulse/PulseDriver.h"

namespace mmsystem {

namespace {

// Shared by every server driver the choice makes: after a connect or query times out, the
// server is not tried again (nor waited on) until the hold-off has passed.
std::shared_ptr<pulse::ServerStall> ChoiceStall() {
    static const auto stall = std::make_shared<pulse::ServerStall>();
    return stall;
}

} // namespace

std::unique_ptr<Driver> CreateDefaultDriver() {
    return ChooseDriver(nullptr);
}

std::unique_ptr<Driver> ChooseDriver(std::unique_ptr<Driver> current) {
    if (auto* server = dynamic_cast<pulse::PulseDriver*>(current.get());
        server && server->Connected())
        return current;
    if (!ChoiceStall()->Stalled()) {
        if (auto server = pulse::PulseDriver::Create(pulse::ServerTimeout, ChoiceStall()))
            return server;
    }
    if (dynamic_cast<alsa::AlsaDriver*>(current.get()))
        return current;
    return alsa::CreateAlsaDriver([] { return ChoiceStall()->Stalled(); });
}

} // namespace mmsystem
