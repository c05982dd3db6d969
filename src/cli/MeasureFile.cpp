// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeasureFile.h"

#include "cli/AudioFile.h"
#include "cli/Commands.h"
#include "cli/StopSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cli {
namespace {

// Why a file's measure is not complete, the first that applies; empty when it is.
std::string WhyIncomplete(const std::string& path, const std::string& readError,
                          const AudioFile& file, const Measurement& m) {
    // The checks run in order and only the first that applies is reported, so a read error hides a
    // short file, and a short file hides a shrink or NaN samples.
    if (!readError.empty())
        return "cannot read " + path + ": " + readError;
    // Frames() stays 0 until two whole blocks have been added, because the first block is only the
    // older half of a frame.
    if (m.Frames() == 0)
        return path + " is too short: " + std::to_string(m.Samples()) +
               " samples at 44,100 Hz, and a spectrum needs 4096 (0.093 s)";
    if (file.Shrank())
        return path + " shrank while it was read: it ended before the audio it held";
    if (const std::uint64_t nan = file.Levels().NanSamples(); nan > 0)
        return path + ": " + std::to_string(nan) +
               " samples hold no number (NaN or infinite): left out of the levels, silent in "
               "the spectrum";
    return {};
}

} // namespace

// Seconds count every sample, the tail included, while Blocks count frames: for example, three
// whole blocks and a tail give two blocks here. Before the first frame the mean power is all zero,
// so FindPeak finds no peak.
void SetAnalysis(Summary& s, const Measurement& m) {
    s.Seconds = double(m.Samples()) / SampleRate;
    s.Blocks = m.Frames();
    s.ClippedBlocks = m.ClippedFrames();
    double mean[BinCount];
    m.MeanPower(mean);
    s.Peak = FindPeak(mean);
}

// An interruption overrides why: the message becomes "interrupted" and the status is 128 plus the
// signal that stopped it, or SIGINT where Signal() gives 0. For example, SIGTERM (15) gives 143.
void Conclude(MeasureReport& r, const Options& o, const std::string& why, bool interrupted) {
    Summary& s = r.summary;
    s.Complete = why.empty() && !interrupted;
    s.Message = interrupted ? "interrupted" : why;
    if (interrupted) {
        r.status = 128 + (StopSignals::Signal() ? StopSignals::Signal() : SIGINT);
    } else if (!why.empty()) {
        // The note that what was analysed is still reported is added only where at least one frame
        // was made.
        r.status = ExitFailed;
        r.errors +=
            "quorvane: " + why + (s.Blocks > 0 ? "; reported what was analysed" : "") + "\n";
    } else {
        // A complete measure fails only with failOnClip set and at least one clipped frame.
        r.status = o.failOnClip && s.ClippedBlocks > 0 ? ExitClipped : ExitOk;
    }
}

MeasureReport MeasureFile(const Options& o, const std::string& path, Measurement& m,
                          const std::atomic<bool>& stop, FrameSink* sink) {
    MeasureReport r;
    r.summary.Source = path;
    r.summary.NanSamples = 0;
    AudioFile file;
    std::string error;
    // A stop that is already set means the file is never opened, and the report carries no
    // analysis or levels.
    if (stop.load(std::memory_order_acquire)) {
        Conclude(r, o, {}, true);
        r.summary.Message = "interrupted before it was read";
        return r;
    }
    if (!file.Open(path, {o.start.value_or(0.0), o.seconds}, error)) {
        Conclude(r, o, "cannot read " + path + ": " + error, false);
        return r;
    }
    // For example, 2.5 s becomes llround(2.5 × 44,100) = 110,250 samples. With no seconds the
    // limit is unbounded, and the loop runs to the file's end.
    const std::uint64_t limit = o.seconds ? std::uint64_t(std::llround(*o.seconds * SampleRate))
                                          : std::numeric_limits<std::uint64_t>::max();
    // The sink is told the smaller of the limit and the count from the header.
    if (sink)
        sink->Opened(std::min(limit, file.Samples()));
    std::int16_t block[BlockSamples];
    while (m.Samples() < limit && !stop.load(std::memory_order_relaxed)) {
        // Near the limit, only what remains is asked for, so a limit that is not a multiple of
        // BlockSamples ends in a short read that becomes the tail.
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(BlockSamples, limit - m.Samples()));
        std::size_t got = 0;
        // A failed read leaves error set for WhyIncomplete, which reports it unless the measure
        // was interrupted.
        if (!file.Read(block, want, got, error))
            break;
        // A short read, at the file's end or at the limit, counts only as samples and ends the
        // loop.
        if (got < BlockSamples) {
            m.AddTail(got);
            break;
        }
        m.AddBlock(block);
        // The first block makes no frame, so the sink gets nothing until the second.
        if (sink && m.Frames() > 0)
            sink->Frame(m.LastSpectrum());
    }
    SetAnalysis(r.summary, m);
    SetLevels(r.summary, file.Levels());
    r.summary.NanSamples = file.Levels().NanSamples();
    // Stop is read again after the loop, so a stop during the last block still marks the report
    // interrupted instead of giving another reason.
    const bool interrupted = stop.load(std::memory_order_acquire);
    Conclude(r, o, interrupted ? std::string() : WhyIncomplete(path, error, file, m), interrupted);
    return r;
}

} // namespace cli
