// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/MixerLauncher.h"

#include "SimulatedDevices.h"
#include "StandInPath.h"
#include "TestFiles.h"
#include "platform/process/process.h"
#include "platform/vcl/Dialogs.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

// These tests drive LaunchRecordingMixer through the mixer lookup's results and through which of
// SndVol32.exe and SndVol.exe exist. Each case writes recorder scripts into a scratch folder that
// heads PATH and installs one simulated input whose lookup returns the case's result. After the
// launch it checks the lookup request, the command lines recorded and the message boxes shown. Box
// holds one message box that was caught instead of shown, so == can compare the lists.
struct Box {
    std::string Text;
    std::string Caption;
    UINT Flags;
    bool operator==(const Box&) const = default;
    friend void PrintTo(const Box& b, std::ostream* os) {
        *os << '"' << b.Text << "\" / \"" << b.Caption << "\" / " << b.Flags;
    }
};

const Box Notification{"There doesn't appear to be a 'mixer' for the selected input device.",
                       "Notification", MB_ICONINFORMATION};
const Box Warning{"Can't seem to open the Windows mixer (SndVol32.exe or SndVol.exe) - sorry",
                  "Minor problem", MB_ICONWARNING};

struct LaunchCase {
    const char* Name;
    int WaveInId;
    MMRESULT MixerResult;
    UINT Mixer; // what mixerGetID writes on success
    bool HasSndVol32;
    bool HasSndVol;
    const char* Started; // the stand-ins' record, one line per program run
    std::vector<Box> Boxes;
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.Name; }
};

// The Windows names run as they are, found in a PATH of recording stand-ins.
class LaunchRecordingMixerTest : public ::testing::TestWithParam<LaunchCase> {
protected:
    void SetUp() override {
        // Message boxes are recorded and answered with IDOK instead of being shown; a box without
        // a caption is recorded as "(none)".
        SetMessageBoxPresenter([this](const TMessageBoxRequest& request) {
            EXPECT_EQ(request.Kind, TMessageBoxKind::Application);
            boxes.push_back({request.Text, request.Caption.value_or("(none)"), request.Flags});
            return IDOK;
        });
    }
    // Removing the presenter keeps the recording, which refers to this fixture, from reaching
    // later tests.
    void TearDown() override { SetMessageBoxPresenter(nullptr); }

    // Order matters: path needs dir's folder, so dir is built first, and in the reverse teardown
    // PATH is restored before the folder is removed.
    infotest::ScratchDir dir;
    infotest::StandInPath path{dir.Path()};
    std::vector<Box> boxes;
};

TEST_P(LaunchRecordingMixerTest, StartsTheFirstMixerThatRunsOrSaysWhy) {
    const LaunchCase& c = GetParam();
    const auto log = dir.Path() / "started";
    if (c.HasSndVol32)
        dir.WriteRecorder("SndVol32.exe", log);
    if (c.HasSndVol)
        dir.WriteRecorder("SndVol.exe", log);
    infotest::InstalledDevices devices(mmsystem::simulated::Config{
        .Inputs = {{.Name = "Mic", .MixerResult = c.MixerResult, .Mixer = c.Mixer}}});

    LaunchRecordingMixer(c.WaveInId);

    // The mixer runs as a child process; waiting for it to end makes sure the log is complete
    // before it is read.
    ASSERT_TRUE(process::WaitForChildren(20s));
    // Each case asks for the mixer of the given id exactly once, even for -1.
    EXPECT_EQ(devices.Driver().MixerRequests(), std::vector<int>{c.WaveInId});
    EXPECT_EQ(infotest::ReadFile(log), c.Started);
    EXPECT_EQ(boxes, c.Boxes);
}

// The id the lookup gives goes after -D, as in -D2. Without a driver, a notification is shown and
// nothing is started. Another error still starts the mixer with -D0. A missing SndVol32.exe leads
// to SndVol.exe, and if neither exists the warning is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchRecordingMixerTest,
    ::testing::Values(
        LaunchCase{"FirstStarts", 0, MMSYSERR_NOERROR, 2u, true, true, "SndVol32.exe -R -D2\n", {}},
        LaunchCase{"FallbackAfterFirstFails",
                   0,
                   MMSYSERR_NOERROR,
                   0u,
                   false,
                   true,
                   "SndVol.exe -R -D0\n",
                   {}},
        LaunchCase{"NeitherStarts", 0, MMSYSERR_NOERROR, 3u, false, false, "", {Warning}},
        LaunchCase{
            "NoDriverStartsNothing", 0, MMSYSERR_NODRIVER, 0u, true, true, "", {Notification}},
        LaunchCase{"OtherErrorKeepsThePreset",
                   0,
                   MMSYSERR_BADDEVICEID,
                   0u,
                   true,
                   true,
                   "SndVol32.exe -R -D0\n",
                   {}},
        LaunchCase{"EmptyListAsksForMinusOne",
                   -1,
                   MMSYSERR_NOERROR,
                   0u,
                   false,
                   true,
                   "SndVol.exe -R -D0\n",
                   {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
