// SPDX-License-Identifier: GPL-3.0-or-later
// The program against a sound server that takes connections and never answers (a hung daemon),
// and against none at all: every user action comes back within a few seconds, with a box that
// says what happened, and never holds the window for the length of a plugin's own timeouts.
#include "app/Form1.h"
#include "info/CapabilitiesReport.h"
#include "platform/mmsystem/Driver.h"
#include "platform/mmsystem/alsa/AlsaCaptureStream.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/MuteServer.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string ErrorText(MMRESULT code) {
    char text[MAXERRORLENGTH] = {};
    waveInGetErrorTextA(code, text, sizeof text);
    return text;
}

bool HasSoundCard() {
    struct stat s;
    return stat("/dev/snd/controlC0", &s) == 0;
}

class UnansweringServer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("PULSE_SERVER"))
            saved = old;
        ASSERT_TRUE(mute.Listening());
        // The parameter: a socket that never answers, or no server at all.
        const std::string server =
            GetParam() ? "unix:" + mute.path : "unix:" + std::string(mute.dir) + "/absent";
        setenv("PULSE_SERVER", server.c_str(), 1);
        mmsystem::InstallDriver(nullptr);
        SetMessageBoxPresenter([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override {
        form.reset();
        SetMessageBoxPresenter({});
        mmsystem::InstallDriver(nullptr);
        if (saved)
            setenv("PULSE_SERVER", saved->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }

    // Runs action, notes how long it held the thread, and checks the bound.
    template <class Action> void Within3s(const char* what, Action action) {
        const auto begin = std::chrono::steady_clock::now();
        action();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - begin)
                            .count();
        std::printf("%s: %lld ms\n", what, static_cast<long long>(ms));
        RecordProperty(std::string(what) + "_ms", std::to_string(ms));
        EXPECT_LT(ms, 3000) << what;
    }

    MuteServer mute;
    std::optional<std::string> saved;
    std::unique_ptr<TForm1> form;
    std::vector<TMessageBoxRequest> boxes;
};

TEST_P(UnansweringServer, EveryActionReturnsAndSaysWhy) {
    Within3s("start-up", [&] { form = std::make_unique<TForm1>(nullptr); });
    // The fallback's own default device is all there is to offer.
    ASSERT_GE(form->DeviceSelectCombo->count(), 1);
    EXPECT_EQ(form->DeviceSelectCombo->itemText(0).toStdString(), "Default ALSA input");

    // Twice: the second open must not wait on what the first left hanging.
    for (int round = 0; round < 2; ++round) {
        boxes.clear();
        Within3s("Start", [&] { form->StartButtonClick(form->StartButton); });
        EXPECT_FALSE(form->Recording);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, "Failed to open waveform input device.");
        EXPECT_EQ(boxes[0].Text, ErrorText(MMSYSERR_NODRIVER));
    }
    Within3s("Stop", [&] { form->StopButtonClick(form->StopButton); });
    Within3s("refresh", [&] { form->DeviceSelectComboDropDown(form->DeviceSelectCombo); });
    EXPECT_GE(form->DeviceSelectCombo->count(), 1);

    std::vector<std::string> report;
    Within3s("report", [&] { report = CapabilitiesReport(); });
    EXPECT_FALSE(report.empty());

    boxes.clear();
    Within3s("Mixer", [&] { form->LaunchRecordingmixer1Click(form->LaunchRecordingmixer1); });
    ASSERT_EQ(boxes.size(), 1u);
    if (!HasSoundCard()) {
        EXPECT_EQ(boxes[0].Text,
                  "There doesn't appear to be a 'mixer' for the selected input device.");
    }
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Server, UnansweringServer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mute" : "Absent"; });

// Should "default" be opened into the mute server all the same (the stall not yet known), the
// open is given up on after its bound, and the next one answers at once while it still hangs.
TEST(UnansweringServerAlsa, OpenOfDefaultIsGivenUpOn) {
    MuteServer mute;
    ASSERT_TRUE(mute.Listening());
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string savedServer = saved ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + mute.path).c_str(), 1);
    struct NoSink : mmsystem::CaptureSink {
        void Deliver(const std::int16_t*, std::size_t) override {}
        void Fail() override {}
    } sink;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<mmsystem::CaptureStream> stream;
        const auto begin = std::chrono::steady_clock::now();
        const MMRESULT r = mmsystem::alsa::AlsaCaptureStream::Open("default", sink, stream, 300ms);
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        EXPECT_EQ(r, MMSYSERR_NODRIVER) << "round " << round;
        EXPECT_EQ(stream, nullptr);
        EXPECT_LT(elapsed, 3s) << "round " << round;
    }
    if (saved)
        setenv("PULSE_SERVER", savedServer.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace
