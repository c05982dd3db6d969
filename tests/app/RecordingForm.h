// SPDX-License-Identifier: GPL-3.0-or-later
// A main window recording from one simulated input that the caller steps a block at a time, so
// that each block message can be handled on its own, through TForm1's own routing.
#pragma once

#include "app/Form1.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "platform/vcl/Messages.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

class RecordingForm {
public:
    explicit RecordingForm(mmsystem::simulated::Signal source)
        : sim(mmsystem::simulated::SimulatedDriver::Install(
              {.Inputs = {{.Name = "Mic", .Source = std::move(source)}}})),
          form(std::make_unique<TForm1>(nullptr)) {
        // What building the window posted (polish and layout requests) is delivered now, as a
        // running event loop would long before the first block.
        QCoreApplication::sendPostedEvents();
        form->StartButtonClick(form.get());
    }
    ~RecordingForm() {
        // Closing the streams first hands every header back, so the window's own close never
        // waits on a device nobody steps.
        mmsystem::InstallDriver(nullptr);
        form.reset();
    }
    RecordingForm(const RecordingForm&) = delete;
    RecordingForm& operator=(const RecordingForm&) = delete;

    // The device fills the next block, which posts its message to the window.
    void RecordBlock() { sim.StepBlocks(1); }
    // The window handles the messages posted so far, as its event loop would.
    void HandleBlocks() { SendPostedMessages(); }

    mmsystem::simulated::SimulatedDriver& sim;
    std::unique_ptr<TForm1> form;
};
