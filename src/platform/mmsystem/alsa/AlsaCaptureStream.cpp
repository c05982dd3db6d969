// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/alsa/AlsaCaptureStream.h"

#include "platform/mmsystem/alsa/AlsaErrors.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mmsystem::alsa {

namespace {

// How long the reader sleeps in one wait: the bound on Close().
constexpr int WaitMs = 100;

MMRESULT Configure(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = SampleRate;
    snd_pcm_uframes_t period = AlsaCaptureStream::PeriodFrames;
    snd_pcm_uframes_t buffer = 8 * AlsaCaptureStream::PeriodFrames;
    int dir = 0;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir) < 0 || rate != unsigned(SampleRate))
        return WAVERR_BADFORMAT;
    // Best effort: a device may insist on other sizes; the reader copes with any period.
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (snd_pcm_hw_params(pcm, hw) < 0)
        return WAVERR_BADFORMAT;
    return snd_pcm_prepare(pcm) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
}

// One open on a thread of its own. The opener waits for it a bounded time; an open given up
// on closes what it opens itself, whenever it returns.
struct PendingOpen {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    snd_pcm_t* pcm = nullptr;
    MMRESULT result = MMSYSERR_ERROR;
};

// Opens given up on that have not returned yet. While one hangs, so would the next.
std::atomic<int> hangingOpens{0};

void OpenAndConfigure(const std::shared_ptr<PendingOpen>& pending, const std::string& name) {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a device in use fails at once instead of waiting for it.
    const int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    MMRESULT result = err < 0 ? ResultOfOpenError(err) : Configure(pcm);
    if (result != MMSYSERR_NOERROR && err >= 0) {
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    std::lock_guard guard(pending->lock);
    if (pending->abandoned) {
        if (pcm)
            snd_pcm_close(pcm);
        hangingOpens.fetch_sub(1, std::memory_order_relaxed);
    } else {
        pending->pcm = pcm;
        pending->result = result;
    }
    pending->done = true;
    pending->finished.notify_one();
}

} // namespace

// A plugin PCM ("default" routed to a sound server) can wait on its server far longer than the
// window may be held, so the open runs on a thread of its own and is given up on after a bound.
MMRESULT AlsaCaptureStream::Open(const std::string& name, CaptureSink& sink,
                                 std::unique_ptr<CaptureStream>& stream,
                                 std::chrono::milliseconds timeout) {
    if (hangingOpens.load(std::memory_order_relaxed) > 0)
        return MMSYSERR_NODRIVER;
    auto pending = std::make_shared<PendingOpen>();
    std::thread(OpenAndConfigure, pending, name).detach();
    std::unique_lock guard(pending->lock);
    if (!pending->finished.wait_for(guard, timeout, [&] { return pending->done; })) {
        pending->abandoned = true;
        hangingOpens.fetch_add(1, std::memory_order_relaxed);
        return MMSYSERR_NODRIVER;
    }
    if (pending->result != MMSYSERR_NOERROR)
        return pending->result;
    stream.reset(new AlsaCaptureStream(pending->pcm, sink));
    return MMSYSERR_NOERROR;
}

AlsaCaptureStream::~AlsaCaptureStream() {
    Close();
}

MMRESULT AlsaCaptureStream::Start() {
    if (!pcm_ || reader_.joinable())
        return MMSYSERR_ERROR;
    const int err = snd_pcm_start(pcm_);
    if (err < 0 && snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
        return MMSYSERR_ERROR;
    reader_ = std::thread(&AlsaCaptureStream::Run, this);
    return MMSYSERR_NOERROR;
}

void AlsaCaptureStream::Close() {
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (pcm_) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

void AlsaCaptureStream::Run() {
    while (!stop_) {
        const int ready = snd_pcm_wait(pcm_, WaitMs);
        snd_pcm_sframes_t frames = 0;
        if (ready < 0)
            frames = ready;
        else if (ready == 0)
            continue;
        else
            frames = snd_pcm_readi(pcm_, period_, PeriodFrames);
        if (frames == -EAGAIN)
            continue;
        if (frames < 0) {
            // Overruns and suspends recover (the lost samples are gone); anything else, such
            // as an unplugged device, ends the stream.
            if (snd_pcm_recover(pcm_, int(frames), 1) < 0 ||
                (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING && snd_pcm_start(pcm_) < 0)) {
                sink_.Fail();
                return;
            }
            continue;
        }
        if (frames > 0)
            sink_.Deliver(period_, std::size_t(frames));
    }
}

} // namespace mmsystem::alsa
