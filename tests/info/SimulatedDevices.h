// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated driver with the devices a test describes, installed for the test's lifetime,
// for the report, the dialog and the mixer launcher.
#pragma once

#include "platform/mmsystem/simulated/SimulatedDriver.h"

#include <string>
#include <utility>
#include <vector>

namespace infotest {

class InstalledDevices {
public:
    // Inputs by name alone.
    explicit InstalledDevices(const std::vector<std::string>& inputs = {},
                              std::vector<mmsystem::WaveOutDevice> outputs = {},
                              std::vector<mmsystem::MixerDevice> mixers = {})
        : InstalledDevices(Described(inputs, std::move(outputs), std::move(mixers))) {}
    explicit InstalledDevices(mmsystem::simulated::Config config)
        : driver(mmsystem::simulated::SimulatedDriver::Install(std::move(config))) {}
    ~InstalledDevices() { mmsystem::InstallDriver(nullptr); }
    InstalledDevices(const InstalledDevices&) = delete;
    InstalledDevices& operator=(const InstalledDevices&) = delete;

    mmsystem::simulated::SimulatedDriver& Driver() { return driver; }

private:
    static mmsystem::simulated::Config Described(const std::vector<std::string>& inputs,
                                                 std::vector<mmsystem::WaveOutDevice> outputs,
                                                 std::vector<mmsystem::MixerDevice> mixers) {
        mmsystem::simulated::Config config;
        for (const std::string& name : inputs)
            config.Inputs.push_back({.Name = name});
        config.Outputs = std::move(outputs);
        config.Mixers = std::move(mixers);
        return config;
    }

    mmsystem::simulated::SimulatedDriver& driver;
};

} // namespace infotest
