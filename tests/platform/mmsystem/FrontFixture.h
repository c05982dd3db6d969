// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the wave services front tests: the simulated driver installed, a window that
// keeps the messages posted to it, and four blocks to queue.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fronttest {

using namespace mmsystem::simulated;

constexpr WAVEFORMATEX Format = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

// A window that keeps the messages posted to it.
class Receiver : public QWidget {
public:
    std::vector<TMessage> messages;

protected:
    bool event(QEvent* e) override {
        if (e->type() == TMessageEvent::EventType()) {
            messages.push_back(static_cast<TMessageEvent*>(e)->Message);
            return true;
        }
        return QWidget::event(e);
    }
};

struct Block {
    std::int16_t samples[BlockSamples];
    WAVEHDR header;
};

class FrontTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle)
            waveInClose(handle);
        mmsystem::InstallDriver(nullptr);
    }

    SimulatedDriver& Install(Config config = {}) {
        if (config.Inputs.empty())
            config.Inputs = {{.Name = "Mic", .Source = Counter()}};
        return SimulatedDriver::Install(std::move(config));
    }
    MMRESULT Open(UINT id = 0) {
        waveInGetNumDevs();
        WAVEFORMATEX f = Format;
        return waveInOpen(&handle, id, &f, reinterpret_cast<DWORD_PTR>(&window), 0,
                          CALLBACK_WINDOW);
    }
    static void Fill(Block& b, std::int16_t value) {
        std::fill(std::begin(b.samples), std::end(b.samples), value);
        b.header = {};
        b.header.lpData = reinterpret_cast<LPSTR>(b.samples);
        b.header.dwBufferLength = sizeof b.samples;
    }
    MMRESULT Queue(Block& b, std::int16_t value = 0x5555) {
        Fill(b, value);
        waveInPrepareHeader(handle, &b.header, sizeof(WAVEHDR));
        return waveInAddBuffer(handle, &b.header, sizeof(WAVEHDR));
    }
    MMRESULT Unprepare(Block& b) {
        return waveInUnprepareHeader(handle, &b.header, sizeof(WAVEHDR));
    }
    void Flush() { SendPostedMessages(); }

    Receiver window;
    // Outlive the handle, which TearDown may close with headers still queued.
    Block blocks[4];
    HWAVEIN handle = nullptr;
};

} // namespace fronttest
