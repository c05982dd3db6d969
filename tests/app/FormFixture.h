// SPDX-License-Identifier: GPL-3.0-or-later
// A main window over a driver with fixed device names and a box recorder.
#pragma once

#include "app/Form1.h"
#include "platform/mmsystem/Driver.h"
#include "platform/vcl/Dialogs.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Reports one input device per name, using the name as the server name too. It refuses to open any
// input, has no outputs or mixers, and records the index of every mixer query while answering that
// there is no driver.
class NamedDevicesDriver : public mmsystem::Driver {
public:
    explicit NamedDevicesDriver(std::vector<std::string> names) : names(std::move(names)) {}
    const char* Name() const override { return "named devices"; }
    std::vector<mmsystem::InputDevice> InputDevices() override {
        std::vector<mmsystem::InputDevice> devices;
        // Built from names on each call, so a change to names takes effect at the next read of the
        // list.
        for (const std::string& name : names)
            devices.push_back({.Name = name, .ServerName = name});
        return devices;
    }
    MMRESULT OpenInput(int, mmsystem::CaptureSink&,
                       std::unique_ptr<mmsystem::CaptureStream>&) override {
        return MMSYSERR_NOTENABLED;
    }
    std::vector<mmsystem::WaveOutDevice> OutputDevices() override { return {}; }
    std::vector<mmsystem::MixerDevice> Mixers() override { return {}; }
    MMRESULT MixerOfInput(int index, UINT&) override {
        mixerQueries.push_back(index);
        return MMSYSERR_NODRIVER;
    }

    // Public so that a test can change the device list after the form exists.
    std::vector<std::string> names;
    std::vector<int> mixerQueries;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto named = std::make_unique<NamedDevicesDriver>(
            std::vector<std::string>{"Built-in Audio", "USB Microphone"});
        // Kept before ownership moves; it stays valid until TearDown installs nullptr.
        driver = named.get();
        mmsystem::InstallDriver(std::move(named));
        // Records each request and answers IDOK at once, so no box waits for a user.
        SetMessageBoxPresenter([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
        // Made last, so its start-up already sees the named devices and the recording presenter.
        form = std::make_unique<TForm1>(nullptr);
    }
    void TearDown() override {
        // The form goes first, so anything it does while being destroyed still finds the presenter
        // and the driver in place.
        form.reset();
        SetMessageBoxPresenter({});
        mmsystem::InstallDriver(nullptr);
    }
    static void Flush() {
        // Qt's posted events are delivered first, then the posted window messages, and then any
        // events those deliveries queued.
        QCoreApplication::sendPostedEvents();
        SendPostedMessages();
        QCoreApplication::processEvents();
    }

    NamedDevicesDriver* driver = nullptr;
    std::unique_ptr<TForm1> form;
    std::vector<TMessageBoxRequest> boxes;
};
