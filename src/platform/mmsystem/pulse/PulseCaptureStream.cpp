// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseCaptureStream.h"

#include "format/AudioFormat.h"
#include "platform/mmsystem/pulse/Fragment.h"
#include "platform/mmsystem/pulse/PulseErrors.h"
#include "platform/mmsystem/pulse/PulseModel.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <chrono>

namespace mmsystem::pulse {

namespace {

constexpr const char* StreamName = "Spectrum analysis";

// Per channel: up to a second held in the server's buffer.
constexpr std::uint32_t FragmentBytes = FragmentFrames * BytesPerSample;
constexpr std::uint32_t HeldBytes = BytesPerSecond;

// Silence for holes in the stream, so that the sample count keeps following time.
constexpr std::size_t ChunkSamples = 1024;
const std::int16_t Zeros[ChunkSamples] = {};

} // namespace

MMRESULT PulseCaptureStream::Open(const char* source, CaptureSink& sink,
                                  std::unique_ptr<CaptureStream>& stream,
                                  std::shared_ptr<ServerStall> stall) {
    std::unique_ptr<PulseCaptureStream> s(new PulseCaptureStream(sink, std::move(stall)));
    if (s->connection_.Stalled())
        return MMSYSERR_NODRIVER;
    const MMRESULT result = s->Connect(source);
    if (result != MMSYSERR_NOERROR)
        return result;
    stream = std::move(s);
    return MMSYSERR_NOERROR;
}

MMRESULT PulseCaptureStream::Connect(const char* source) {
    // One deadline for connecting and for the stream to become ready, not one each.
    const auto deadline = std::chrono::steady_clock::now() + ServerTimeout;
    const auto left = [deadline] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::ceil<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()));
    };
    if (!connection_.Connect(left(), &OnConnectionFailed, this))
        return MMSYSERR_NODRIVER;
    PulseConnection::Lock lock(connection_);
    pa_channel_map map;
    if (!ChannelMapOf(source, map, left()))
        return MMSYSERR_NODRIVER;
    channels_ = map.channels;
    const pa_sample_spec format{PA_SAMPLE_S16LE, SampleRate, map.channels};
    // Mixers and graph tools show the stream as application name and stream name; the role is
    // "production" (a measuring tool, not playback), which role-based policies leave alone
    // rather than duck or cork as they may "music".
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "quorvane");
    stream_ = pa_stream_new_with_proplist(connection_.Context(), StreamName, &format, &map, props);
    pa_proplist_free(props);
    if (!stream_)
        return ResultOfPulseError(pa_context_errno(connection_.Context()));
    pa_stream_set_state_callback(stream_, &OnState, this);
    pa_stream_set_read_callback(stream_, &OnRead, this);

    pa_buffer_attr attr;
    // What the stream holds while the window is behind: a second, past which the server drops.
    attr.maxlength = HeldBytes * channels_;
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = FragmentBytes * channels_;
    int flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED;
    if (source)
        flags |= PA_STREAM_DONT_MOVE;
    if (pa_stream_connect_record(stream_, source, &attr, pa_stream_flags_t(flags)) < 0)
        return ResultOfPulseError(pa_context_errno(connection_.Context()));
    const bool settled = connection_.WaitUntil(
        [this] {
            return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ||
                   pa_stream_get_state(stream_) == PA_STREAM_READY;
        },
        left());
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        opened_ = true;
        return MMSYSERR_NOERROR;
    }
    return settled ? ResultOfPulseError(pa_context_errno(connection_.Context()))
                   : MMSYSERR_NODRIVER;
}

bool PulseCaptureStream::ChannelMapOf(const char* source, pa_channel_map& map,
                                      std::chrono::milliseconds timeout) {
    pa_channel_map found;
    pa_channel_map_init_mono(&found);
    pa_operation* op = pa_context_get_source_info_by_name(
        connection_.Context(), source ? source : "@DEFAULT_SOURCE@",
        [](pa_context*, const pa_source_info* info, int, void* user) {
            if (info && info->channel_map.channels >= 2 && pa_channel_map_valid(&info->channel_map))
                *static_cast<pa_channel_map*>(user) = info->channel_map;
        },
        &found);
    // A source that is not there still ends the operation, leaving mono; connecting the stream
    // then tells why. Not ending in time is the server's fault.
    if (!connection_.WaitOperation(op, timeout))
        return false;
    map = found;
    return true;
}

PulseCaptureStream::~PulseCaptureStream() {
    Close();
}

MMRESULT PulseCaptureStream::Start() {
    // As a failed stream answers: no cork that a stalled server would hold for a timeout.
    if (connection_.Stalled())
        return MMSYSERR_ERROR;
    PulseConnection::Lock lock(connection_);
    if (!stream_ || failed_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return MMSYSERR_ERROR;
    bool ok = false;
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* user) { *static_cast<bool*>(user) = success; }, &ok);
    return connection_.WaitOperation(op, ServerTimeout) && ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

void PulseCaptureStream::Close() {
    if (connection_.Loop()) {
        PulseConnection::Lock lock(connection_);
        closing_ = true;
        if (stream_) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
    }
    // Joins the loop thread: once this returns, the sink is called no more.
    connection_.Disconnect();
}

void PulseCaptureStream::Failed() {
    // Before Open has finished, the opener reads the state itself.
    if (!opened_ || closing_ || failed_)
        return;
    failed_ = true;
    sink_.Fail();
}

void PulseCaptureStream::OnRead(pa_stream* stream, std::size_t, void* user) {
    auto* self = static_cast<PulseCaptureStream*>(user);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            self->Failed();
            return;
        }
        if (bytes == 0)
            return;
        const std::size_t frames = bytes / (sizeof(std::int16_t) * self->channels_);
        if (!self->failed_) {
            // Only what the queued blocks have room for: the rest waits in the stream's buffer
            // for the window to hand blocks back, and is taken at the next read.
            const std::size_t n = std::min(frames - self->taken_, self->sink_.Room());
            self->Deliver(data, self->taken_, n);
            self->taken_ += n;
            if (self->taken_ < frames)
                return;
        }
        self->taken_ = 0;
        pa_stream_drop(stream);
    }
}

void PulseCaptureStream::Deliver(const void* data, std::size_t from, std::size_t frames) {
    if (!data) {
        for (std::size_t n; frames > 0; frames -= n) {
            n = std::min(frames, ChunkSamples);
            sink_.Deliver(Zeros, n);
        }
        return;
    }
    const std::size_t frameBytes = sizeof(std::int16_t) * channels_;
    const auto* p = static_cast<const unsigned char*>(data) + from * frameBytes;
    if (channels_ == 1 && reinterpret_cast<std::uintptr_t>(p) % alignof(std::int16_t) == 0) {
        sink_.Deliver(reinterpret_cast<const std::int16_t*>(p), frames);
        return;
    }
    // Several channels are averaged here, a chunk at a time on the stack; a mono fragment
    // lands here only misaligned, which memory blocks are not in practice.
    std::int16_t chunk[ChunkSamples];
    for (std::size_t n; frames > 0; frames -= n, p += n * frameBytes) {
        n = std::min(frames, ChunkSamples);
        AverageChannels(p, n, channels_, chunk);
        sink_.Deliver(chunk, n);
    }
}

void PulseCaptureStream::OnState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseCaptureStream*>(user);
    const pa_stream_state_t s = pa_stream_get_state(stream);
    if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED)
        self->Failed();
    self->connection_.Signal();
}

void PulseCaptureStream::OnConnectionFailed(void* user) {
    static_cast<PulseCaptureStream*>(user)->Failed();
}

} // namespace mmsystem::pulse
