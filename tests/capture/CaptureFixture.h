// SPDX-License-Identifier: GPL-3.0-or-later
// A main window over the simulated driver, with the message boxes recorded, and a watcher of
// its block messages.
#pragma once

#include "app/Form1.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class CaptureTest : public ::testing::Test {
protected:
    using Config = mmsystem::simulated::Config;
    using SimulatedInput = mmsystem::simulated::SimulatedInput;

    void SetUp() override {
        SetMessageBoxPresenter([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override {
        // Closing the streams first hands every header back, so the window's own close
        // never waits on a device nobody steps.
        mmsystem::InstallDriver(nullptr);
        form.reset();
        SetMessageBoxPresenter({});
    }

    // Installs the devices, then builds the window (which fills its list from them).
    void Make(Config config) {
        sim = &mmsystem::simulated::SimulatedDriver::Install(std::move(config));
        form = std::make_unique<TForm1>(nullptr);
    }
    void Make(std::vector<SimulatedInput> inputs) { Make(Config{.Inputs = std::move(inputs)}); }

    // Hands the window every block message posted so far.
    void Flush() { SendPostedMessages(); }
    void Start() { form->StartButtonClick(form.get()); }
    void Stop() { form->StopButtonClick(form.get()); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (int i = 0; i < form->DeviceSelectCombo->count(); ++i)
            names.push_back(form->DeviceSelectCombo->itemText(i).toStdString());
        return names;
    }

    mmsystem::simulated::SimulatedDriver* sim = nullptr;
    std::unique_ptr<TForm1> form;
    std::vector<TMessageBoxRequest> boxes;
};

// Notes what note gives for the window as each block message reaches it, before the window
// handles the message; withdrawn messages, which never reach its Dispatch, are only counted.
template <class T> class BlockWatcher : public QObject {
public:
    BlockWatcher(TForm1& form, std::function<T(const TForm1&)> note)
        : form(form), note(std::move(note)) {
        form.installEventFilter(this);
    }
    ~BlockWatcher() override { form.removeEventFilter(this); }
    std::vector<T> seen;
    int withdrawn = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != TMessageEvent::EventType())
            return false;
        const auto* m = static_cast<TMessageEvent*>(e);
        if (m->Message.Msg == MM_WIM_DATA && m->Withdrawn())
            ++withdrawn;
        else if (m->Message.Msg == MM_WIM_DATA)
            seen.push_back(note(form));
        return false;
    }

private:
    TForm1& form;
    std::function<T(const TForm1&)> note;
};

inline int CurrentBlockOf(const TForm1& form) {
    return form.CurrentBlock;
}
