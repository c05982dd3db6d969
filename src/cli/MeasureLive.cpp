// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeasureLive.h"

#include "capture/Recorder.h"
#include "cli/SampleLevels.h"
#include "platform/mmsystem/Driver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace cli {
namespace {

constexpr double DefaultLiveSeconds = 5.0;

// The server's name, then the description, then the position; false when none matches.
bool FindSource(const std::string& wanted, UINT count, UINT& id, mmsystem::InputDevice& device) {
    mmsystem::InputDevice d;
    for (int pass = 0; pass < 2; ++pass)
        for (UINT i = 0; i < count; ++i)
            if (mmsystem::GetInputDevice(i, d) == MMSYSERR_NOERROR &&
                (pass == 0 ? d.ServerName == wanted : d.Name == wanted)) {
                id = i;
                device = d;
                return true;
            }
    if (!wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos &&
        wanted.size() < 10) {
        const UINT position = UINT(std::stoul(wanted));
        if (mmsystem::GetInputDevice(position, d) == MMSYSERR_NOERROR) {
            id = position;
            device = d;
            return true;
        }
    }
    return false;
}

std::string Describe(const mmsystem::InputDevice& d) {
    return d.ServerName.empty() || d.ServerName == d.Name ? d.Name
                                                          : d.Name + " (" + d.ServerName + ")";
}

// The input to record from, described in the summary; why not where there is none.
std::string ChooseSource(const Options& o, UINT& id, Summary& s) {
    const UINT count = waveInGetNumDevs();
    mmsystem::InputDevice device;
    if (!o.source.empty()) {
        if (!FindSource(o.source, count, id, device))
            return "no input source '" + o.source + "'; 'quorvane --list-sources' lists them";
    } else {
        if (count == 0)
            return "no input sources: no sound server answered and ALSA lists no capture device";
        id = WAVE_MAPPER;
        if (mmsystem::GetInputDevice(WAVE_MAPPER, device) != MMSYSERR_NOERROR)
            device.Name = "default input";
    }
    s.Source = Describe(device);
    if (!device.ServerName.empty())
        s.ServerName = device.ServerName;
    return {};
}

// "0.5 seconds", "1 second": as short as the number allows, with a point in every locale.
std::string SecondsText(double seconds) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, written.ptr) + (seconds == 1 ? " second" : " seconds");
}

// A recording in progress: the recorder, what its blocks go into, and how long it waited for
// nothing.
struct LiveRun {
    LiveRun(Measurement& m, double timeout)
        : m(m), timeout(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(timeout))) {
        levels.Reset(1);
    }
    capture::Recorder recorder;
    Measurement& m;
    SampleLevels levels;
    const std::chrono::steady_clock::duration timeout;
    std::chrono::steady_clock::duration stalled{};
};

// Waits for block k. A wait long enough to say that the source delivered nothing counts, all of
// it, as time stalled.
capture::Recorder::Wait WaitForBlock(LiveRun& run, int k, const std::atomic<bool>& stop) {
    const auto begin = std::chrono::steady_clock::now();
    const capture::Recorder::Wait waited =
        run.recorder.WaitReleased(run.recorder.Headers[k], run.timeout, &stop);
    const auto took = std::chrono::steady_clock::now() - begin;
    if (took >= capture::DeliveringNothingAfter)
        run.stalled += took;
    return waited;
}

// Records whole blocks into the run until the time is up, the input fails or stop is set; why
// it ended early, or nothing when it did not.
std::string Record(LiveRun& run, const std::string& source, std::uint64_t blocks,
                   const std::atomic<bool>& stop) {
    const std::string gone = source + " went away during the measure";
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const int k = int(b % QueuedBlocks);
        switch (WaitForBlock(run, k, stop)) {
        case capture::Recorder::Wait::Stopped:
            return {};
        case capture::Recorder::Wait::OutOfTime:
            return source + " delivered nothing for " +
                   SecondsText(std::chrono::duration<double>(run.timeout).count());
        case capture::Recorder::Wait::Released:
            break;
        }
        // A failed device hands its blocks back short: what it recorded of the last one makes
        // no whole block, and the rest of it is no sound of the source's.
        if (!capture::Recorder::Filled(run.recorder.Headers[k]))
            return gone;
        run.m.AddBlock(run.recorder.Blocks[k]);
        run.levels.AddMono16(run.recorder.Blocks[k], BlockSamples);
        if (b + 1 < blocks && run.recorder.Queue(k) != MMSYSERR_NOERROR)
            return gone;
    }
    return {};
}

} // namespace

MeasureReport MeasureLive(const Options& o, Measurement& m, const std::atomic<bool>& stop) {
    MeasureReport r;
    Summary& s = r.summary;
    UINT id = WAVE_MAPPER;
    if (const std::string why = ChooseSource(o, id, s); !why.empty()) {
        s.Source = o.source.empty() ? "default input" : o.source;
        Conclude(r, o, why, false);
        return r;
    }
    // Whole blocks: the first is only the older half of the first frame.
    const double seconds = o.seconds.value_or(DefaultLiveSeconds);
    const auto blocks =
        std::max<std::uint64_t>(2, std::uint64_t(std::ceil(seconds * SampleRate / BlockSamples)));
    const std::uint64_t droppedBefore = mmsystem::DroppedSampleCount();
    LiveRun run(m, o.timeout.value_or(DefaultLiveTimeout));
    MMRESULT result = run.recorder.Open(id, nullptr);
    if (result == MMSYSERR_NOERROR && (result = run.recorder.QueueAll()) == MMSYSERR_NOERROR)
        result = run.recorder.Start();
    if (result != MMSYSERR_NOERROR) {
        run.recorder.Close();
        char text[MAXERRORLENGTH] = {};
        waveInGetErrorTextA(result, text, sizeof text);
        Conclude(r, o, "cannot record from " + s.Source + ": " + text, false);
        return r;
    }
    std::string why = Record(run, s.Source, blocks, stop);
    run.recorder.Close();
    s.DroppedSamples = mmsystem::DroppedSampleCount() - droppedBefore;
    s.StalledSeconds = std::chrono::duration<double>(run.stalled).count();
    SetAnalysis(s, m);
    SetLevels(s, run.levels);
    const bool interrupted = stop.load(std::memory_order_acquire);
    if (why.empty() && !interrupted && m.Frames() == 0)
        why = "nothing was recorded";
    Conclude(r, o, interrupted ? std::string() : why, interrupted);
    return r;
}

} // namespace cli
