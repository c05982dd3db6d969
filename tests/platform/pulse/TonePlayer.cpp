// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/TonePlayer.h"

#include <cmath>
#include <numbers>

namespace {

// Tone is a 1 kHz sine at the stream's 44100 Hz rate, at half full scale. Ramp keeps the low 16
// bits of n as a signed value, so it steps from 32767 to -32768 and repeats every 65536 samples.
// Any other signal, Silence included, is zero.
std::int16_t Sample(TonePlayer::Signal signal, std::uint64_t n) {
    switch (signal) {
    case TonePlayer::Signal::Tone:
        return std::int16_t(16384 * std::sin(2 * std::numbers::pi * 1000.0 * double(n) / 44100));
    case TonePlayer::Signal::Ramp:
        return std::int16_t(std::uint16_t(n));
    default:
        return 0;
    }
}

} // namespace

bool TonePlayer::Start(const char* sink, Signal signal, std::uint32_t bufferBytes,
                       std::uint8_t channels) {
    // Setting playing_ equal to wanted_ keeps the first OnWrite from recording an onset; LastOnset
    // stays default until Set changes the signal.
    wanted_ = playing_ = signal;
    channels_ = channels;
    if (!connection_.Connect(std::chrono::seconds(2)))
        return false;
    // The connection lock is held for all stream setup and for the wait below.
    mmsystem::pulse::PulseConnection::Lock lock(connection_);
    // 16-bit little-endian at 44100 Hz, matching what Sample and OnWrite produce.
    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, channels};
    pa_channel_map map;
    if (!pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT))
        return false;
    stream_ = pa_stream_new(connection_.Context(), "Quorvane test signal", &format, &map);
    if (!stream_)
        return false;
    // Callbacks are installed before connecting so no event from the new stream is missed.
    pa_stream_set_write_callback(stream_, &OnWrite, this);
    pa_stream_set_underflow_callback(
        stream_, [](pa_stream*, void* user) { ++static_cast<TonePlayer*>(user)->underruns_; },
        this);
    // The state callback only signals the connection, which wakes the WaitUntil below on each
    // state change.
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream*, void* user) { static_cast<TonePlayer*>(user)->connection_.Signal(); }, this);
    // Only tlength is set; the other fields at -1 leave maxlength, prebuf, minreq and fragsize to
    // the server. With PA_STREAM_ADJUST_LATENCY the server sizes its buffer around that target.
    pa_buffer_attr attr{std::uint32_t(-1), bufferBytes, std::uint32_t(-1), std::uint32_t(-1),
                        std::uint32_t(-1)};
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, sink, &attr, flags, nullptr, nullptr) < 0)
        return false;
    connection_.WaitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; },
                          std::chrono::seconds(2));
    // A stream that failed or is still creating after two seconds makes Start return false.
    // stream_ stays set, and Stop later releases it.
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
}

TonePlayer::Clock::time_point TonePlayer::LastOnset() const {
    std::lock_guard lock(mutex_);
    // onset_ is written by OnWrite on the loop thread, hence the mutex.
    return onset_;
}

void TonePlayer::Stop() {
    // The stream is only touched when the connection has a loop to lock. After the cleanup stream_
    // is null, so a second Stop (such as the destructor's) only disconnects again.
    if (connection_.Loop()) {
        mmsystem::pulse::PulseConnection::Lock lock(connection_);
        if (stream_) {
            // Clearing the callbacks first keeps any later event from reaching this object once it
            // is gone.
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
    }
    connection_.Disconnect();
}

void TonePlayer::OnWrite(pa_stream* stream, std::size_t bytes, void* user) {
    auto* self = static_cast<TonePlayer*>(user);
    const Signal wanted = self->wanted_;
    // The onset is the moment the switch is heard: now plus the latency queued ahead of the new
    // data. A failed or negative latency reading counts as none.
    if (wanted != self->playing_) {
        pa_usec_t queued = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &queued, &negative) < 0 || negative)
            queued = 0;
        std::lock_guard lock(self->mutex_);
        self->onset_ = Clock::now() + std::chrono::microseconds(queued);
        self->playing_ = wanted;
    }
    void* data = nullptr;
    // pa_stream_begin_write may shrink bytes to the buffer it hands out. On failure nothing is
    // written this round.
    if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
        return;
    auto* out = static_cast<std::int16_t*>(data);
    // Rounds down to whole frames so channels never fall out of step.
    const std::size_t frames = bytes / (sizeof(std::int16_t) * self->channels_);
    // position_ advances once per frame, so every channel carries the same sample and a ramp stays
    // one step per frame.
    for (std::size_t i = 0; i < frames; ++i, ++self->position_) {
        for (int c = 0; c < self->channels_; ++c)
            *out++ = Sample(self->playing_, self->position_);
    }
    // No free callback is passed because the memory belongs to the stream from
    // pa_stream_begin_write. Only the whole frames filled are written.
    pa_stream_write(stream, data, frames * self->channels_ * sizeof(std::int16_t), nullptr, 0,
                    PA_SEEK_RELATIVE);
}
