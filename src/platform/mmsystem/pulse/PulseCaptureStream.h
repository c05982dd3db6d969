// SPDX-License-Identifier: GPL-3.0-or-later
// A record stream in the recording format (16-bit, 44,100 Hz) from one source, on a connection of
// its own, so that a failure of the server ends this stream alone and is reported to the sink once.
// It takes the source's own channels and averages them into the mono blocks itself: servers mix
// channels down differently (PipeWire's mix reads 3 dB above PulseAudio's), and the level shown
// must not depend on the server.
#pragma once

#include "platform/mmsystem/Driver.h"
#include "platform/mmsystem/pulse/PulseConnection.h"

#include <pulse/stream.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace mmsystem::pulse {

class PulseCaptureStream final : public CaptureStream {
public:
    // source null: the server's default source, and the stream follows it when it moves.
    // A named source pins the stream: when that source goes, the stream fails.
    // Fails at once while stall (shared with the driver) holds; a timeout here sets it.
    static MMRESULT Open(const char* source, CaptureSink& sink,
                         std::unique_ptr<CaptureStream>& stream,
                         std::shared_ptr<ServerStall> stall);

    ~PulseCaptureStream() override;
    MMRESULT Start() override;
    void Close() override;

private:
    PulseCaptureStream(CaptureSink& sink, std::shared_ptr<ServerStall> stall)
        : sink_(sink), connection_(std::move(stall)) {}
    MMRESULT Connect(const char* source);
    // The channel map to record with: the source's own when it has two or more channels, else
    // mono. False when the server did not answer in time.
    bool ChannelMapOf(const char* source, pa_channel_map& map, std::chrono::milliseconds timeout);
    void Failed(); // loop thread
    // Loop thread: frames [from, from + frames) of a peeked fragment, as mono; data null is a
    // hole.
    void Deliver(const void* data, std::size_t from, std::size_t frames);

    static void OnRead(pa_stream* stream, std::size_t bytes, void* user);
    static void OnState(pa_stream* stream, void* user);
    static void OnConnectionFailed(void* user);

    CaptureSink& sink_;
    PulseConnection connection_;
    pa_stream* stream_ = nullptr;
    bool opened_ = false;   // under the loop lock
    bool closing_ = false;  // under the loop lock
    bool failed_ = false;   // loop thread
    unsigned channels_ = 1; // set before the stream runs
    std::size_t taken_ = 0; // loop thread: frames of the peeked fragment already delivered
};

} // namespace mmsystem::pulse
