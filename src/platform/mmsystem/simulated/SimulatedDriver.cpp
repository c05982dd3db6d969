// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/simulated/SimulatedDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

namespace mmsystem::simulated {

// Every sample of the requested count becomes zero, and the position argument is ignored, so every
// call gives the same output.
Signal Silence() {
    return [](std::int16_t* samples, std::size_t count, std::uint64_t) {
        std::fill_n(samples, count, std::int16_t(0));
    };
}

Signal Constant(std::int16_t value) {
    return [value](std::int16_t* samples, std::size_t count, std::uint64_t) {
        std::fill_n(samples, count, value);
    };
}

// The step is the phase advance per sample in radians. The phase comes from the absolute index
// first + i, so successive calls continue one unbroken wave instead of restarting it. With
// amplitude 40000 a peak of 40000 is clamped to 32767, and a value of -0.7 truncates to 0, not -1.
Signal Sine(double frequency, double amplitude) {
    return [frequency, amplitude](std::int16_t* samples, std::size_t count, std::uint64_t first) {
        const double step = 2 * std::numbers::pi * frequency / SampleRate;
        for (std::size_t i = 0; i < count; ++i) {
            const double v = amplitude * std::sin(step * double(first + i));
            samples[i] = std::int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
        }
    };
}

Signal Counter() {
    return [](std::int16_t* samples, std::size_t count, std::uint64_t first) {
        // Casting through uint16_t before int16_t makes the count wrap every 65536 samples: index
        // 32767 reads 32767, index 32768 reads -32768, and index 65536 reads 0 again.
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = std::int16_t(std::uint16_t((first + i) & 0xFFFF));
    };
}

class SimStream;

// State is held through shared_ptr by the driver and by every SimStream, so a stream's view of it
// stays valid even after the driver object is gone. `lock` guards every field except `blocks`.
struct SimulatedDriver::State {
    struct Entry {
        // The id is assigned once from nextId and never reused. Streams find their device by it
        // after Vanish has shifted the indices or SetInputs has replaced the list.
        std::uint64_t id;
        SimulatedInput device;
    };

    mutable std::mutex lock;
    std::vector<Entry> inputs;
    std::uint64_t nextId = 1;
    int defaultInput = 0;
    MMRESULT mapperMixerResult = MMSYSERR_NODRIVER;
    UINT mapperMixer = 0;
    std::vector<WaveOutDevice> outputs;
    std::vector<MixerDevice> mixers;
    Pace pacing = Pace::Stepped;
    double speed = 1.0;

    std::vector<int> openRequests;
    std::vector<int> mixerRequests;
    std::vector<SimStream*> streams;
    std::size_t adds = 0;
    std::size_t starts = 0;
    std::size_t closes = 0;
    // This counter is atomic because paced threads add to it in Produce without taking `lock`, and
    // BlocksDelivered reads it without the lock too.
    std::atomic<std::uint64_t> blocks{0};

    // The caller holds `lock`, except in the driver's constructor before State is shared. Each new
    // entry gets a fresh id, so streams still open on replaced inputs match no entry and Vanish
    // cannot reach them.
    void SetInputs(std::vector<SimulatedInput> devices) {
        inputs.clear();
        for (SimulatedInput& d : devices)
            inputs.push_back({nextId++, std::move(d)});
    }
    // index -1 is the default input; null when there is no such input.
    const Entry* Resolve(int index) const {
        // When the default is itself -1 (no default input), the range check below turns it into
        // null.
        if (index == -1)
            index = defaultInput;
        if (index < 0 || std::size_t(index) >= inputs.size())
            return nullptr;
        return &inputs[std::size_t(index)];
    }
};

// One open input. Stepped streams are driven by Step on the test's thread; paced ones by a
// thread of their own, started with the stream and ended by Close.
class SimStream final : public CaptureStream {
public:
    // The stream registers itself in state->streams under the state lock, so Step and Vanish can
    // find it. scratch holds one block because Produce never asks the signal for more at once.
    SimStream(std::shared_ptr<SimulatedDriver::State> state, std::uint64_t deviceId,
              SimulatedInput device, CaptureSink& sink)
        : deviceId(deviceId), state(std::move(state)), device(std::move(device)), sink(sink),
          scratch(BlockSamples) {
        std::lock_guard lock(this->state->lock);
        this->state->streams.push_back(this);
    }
    ~SimStream() override { Close(); }

    // Every attempt is counted, failed ones included. A failed start leaves `started` false, so
    // Step skips the stream. The joinable check keeps a second Start from launching another paced
    // thread.
    MMRESULT Start() override {
        std::lock_guard lock(state->lock);
        ++state->starts;
        if (device.StartResult != MMSYSERR_NOERROR)
            return device.StartResult;
        started = true;
        if (state->pacing == Pace::RealTime && !thread.joinable())
            thread = std::thread([this, speed = state->speed] { Run(speed); });
        return MMSYSERR_NOERROR;
    }

    // Close runs from the destructor as well, so the `closed` flag makes repeated calls return at
    // once. `stopping` is set under `pace` so Run's wait predicates see it. The thread is joined
    // before the stream leaves state->streams, so it no longer produces once it is unregistered.
    // `pace` is released before the state lock is taken.
    void Close() override {
        if (closed)
            return;
        closed = true;
        {
            std::lock_guard lock(pace);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(state->lock);
        std::erase(state->streams, this);
        ++state->closes;
    }

    // Adds are numbered per stream from 1, and every add is counted, refused ones included. For
    // example, with FailAddsFrom 3 and FailAdds {1}, add 1 is refused, add 2 accepted, and adds 3
    // and later refused.
    MMRESULT AcceptAdd() override {
        const std::size_t n = ++addNumber;
        std::lock_guard lock(state->lock);
        ++state->adds;
        const bool refused =
            (device.FailAddsFrom != 0 && n >= device.FailAddsFrom) ||
            std::find(device.FailAdds.begin(), device.FailAdds.end(), n) != device.FailAdds.end();
        return refused ? device.AddFailure : MMSYSERR_NOERROR;
    }

    // Stepped, with the state locked.
    bool Working() const { return started && !failed; }
    // The request is split into pieces of at most one block, and the loop stops early once the
    // stream has failed. `blocks` grows by the number of block boundaries that `position` crosses.
    // Starting half a block in, a one-block step crosses one boundary and adds 1, while two
    // half-block steps from position 0 add 0 and then 1.
    void Produce(std::size_t samples) {
        while (samples > 0 && !failed) {
            const std::size_t n = std::min<std::size_t>(samples, BlockSamples);
            device.Source(scratch.data(), n, position);
            const std::uint64_t before = position / BlockSamples;
            position += n;
            state->blocks.fetch_add(position / BlockSamples - before, std::memory_order_relaxed);
            sink.Deliver(scratch.data(), n);
            samples -= n;
        }
    }
    // The check makes a call on an already failed stream do nothing, so the sink hears of the
    // failure once per stream in stepped use.
    void FailNow() {
        if (!failed) {
            failed = true;
            sink.Fail();
        }
    }
    // The stream only raises a flag and wakes Run, so the failure itself reaches the sink from the
    // stream's own thread.
    void RequestVanish() {
        {
            std::lock_guard lock(pace);
            vanish = true;
        }
        wake.notify_all();
    }

    const std::uint64_t deviceId;

private:
    // The period is BlockSamples / SampleRate / speed seconds, so a speed of 2 halves it.
    // Deadlines advance by a whole period on each pass, so the time spent in Produce does not make
    // the delivery rate drift.
    void Run(double speed) {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(double(BlockSamples) / SampleRate / speed));
        auto next = clock::now();
        std::size_t blocksDone = 0;
        std::unique_lock lock(pace);
        while (!stopping) {
            next += period;
            // A thread that fell far behind (a loaded machine) starts afresh, not in a burst.
            if (clock::now() > next + 4 * period)
                next = clock::now() + period;
            // The wait returns at the deadline, or early when Close or RequestVanish sets its
            // flag.
            wake.wait_until(lock, next, [this] { return stopping || vanish; });
            if (stopping)
                break;
            const bool gone =
                vanish || (device.VanishAfterBlocks != 0 && blocksDone >= device.VanishAfterBlocks);
            // `pace` is released around FailNow, so the sink's failure handling runs without it
            // held. The thread then idles until Close sets `stopping` and joins it.
            if (gone) {
                lock.unlock();
                FailNow();
                lock.lock();
                wake.wait(lock, [this] { return stopping; });
                break;
            }
            // A stuck stream still waits out each period, so it goes on noticing `stopping` and
            // `vanish`.
            if (device.Stuck)
                continue;
            // `paused` makes the pause happen once. Its length is real time, not divided by speed.
            // Resetting `next` to now makes delivery resume one period later instead of catching
            // up with a burst.
            if (device.PauseAfterBlocks != 0 && blocksDone == device.PauseAfterBlocks && !paused) {
                paused = true;
                wake.wait_for(lock, std::chrono::duration<double>(device.PauseSeconds),
                              [this] { return stopping || vanish; });
                next = clock::now();
                continue;
            }
            // `pace` is released during delivery, so Close and RequestVanish do not block on a
            // slow sink.
            lock.unlock();
            Produce(BlockSamples);
            // blocksDone counts only the blocks this thread produced, and it drives both the pause
            // and the vanish thresholds.
            ++blocksDone;
            lock.lock();
        }
    }

    std::shared_ptr<SimulatedDriver::State> state;
    SimulatedInput device;
    CaptureSink& sink;
    std::vector<std::int16_t> scratch;
    std::uint64_t position = 0;
    std::size_t addNumber = 0;
    // These flags are atomic because Step's thread reads them while a paced thread or Vanish may
    // write them.
    std::atomic<bool> started{false};
    std::atomic<bool> failed{false};
    bool closed = false;

    // `pace` guards stopping, vanish and paused, and it is the mutex `wake` waits with.
    std::mutex pace;
    std::condition_variable wake;
    bool stopping = false;
    bool vanish = false;
    bool paused = false;
    std::thread thread;
};

SimulatedDriver::SimulatedDriver(Config config) : state(std::make_shared<State>()) {
    state->SetInputs(std::move(config.Inputs));
    state->defaultInput = config.DefaultInput;
    state->mapperMixerResult = config.MapperMixerResult;
    state->mapperMixer = config.MapperMixer;
    state->outputs = std::move(config.Outputs);
    state->mixers = std::move(config.Mixers);
    state->pacing = config.Pacing;
    // A non-positive speed falls back to 1.0, so Run's period stays finite and positive.
    state->speed = config.Speed > 0 ? config.Speed : 1.0;
}

SimulatedDriver::~SimulatedDriver() = default;

SimulatedDriver& SimulatedDriver::Install(Config config) {
    auto driver = std::make_unique<SimulatedDriver>(std::move(config));
    // The reference points at the heap object, which moving the unique_ptr into InstallDriver does
    // not relocate.
    SimulatedDriver& installed = *driver;
    InstallDriver(std::move(driver));
    return installed;
}

void SimulatedDriver::SetInputs(std::vector<SimulatedInput> inputs) {
    std::lock_guard lock(state->lock);
    state->SetInputs(std::move(inputs));
}

void SimulatedDriver::SetOutputs(std::vector<WaveOutDevice> outputs) {
    std::lock_guard lock(state->lock);
    state->outputs = std::move(outputs);
}

void SimulatedDriver::SetMixers(std::vector<MixerDevice> mixers) {
    std::lock_guard lock(state->lock);
    state->mixers = std::move(mixers);
}

// An out-of-range index is ignored. Later inputs shift down one index, and streams are matched by
// id, not index. Stepped streams fail here under the state lock, while paced ones are only asked
// to fail.
void SimulatedDriver::Vanish(std::size_t index) {
    std::lock_guard lock(state->lock);
    if (index >= state->inputs.size())
        return;
    const std::uint64_t id = state->inputs[index].id;
    state->inputs.erase(state->inputs.begin() + std::ptrdiff_t(index));
    for (SimStream* s : state->streams) {
        if (s->deviceId != id)
            continue;
        if (state->pacing == Pace::RealTime)
            s->RequestVanish();
        else
            s->FailNow();
    }
}

// Nothing happens unless pacing is Stepped. Every working stream gets the same count, produced
// under the state lock on the caller's thread.
void SimulatedDriver::Step(std::size_t samples) {
    std::lock_guard lock(state->lock);
    if (state->pacing != Pace::Stepped)
        return;
    for (SimStream* s : state->streams)
        if (s->Working())
            s->Produce(samples);
}

std::vector<int> SimulatedDriver::OpenRequests() const {
    std::lock_guard lock(state->lock);
    return state->openRequests;
}

std::vector<int> SimulatedDriver::MixerRequests() const {
    std::lock_guard lock(state->lock);
    return state->mixerRequests;
}

std::size_t SimulatedDriver::OpenStreams() const {
    std::lock_guard lock(state->lock);
    return state->streams.size();
}

std::size_t SimulatedDriver::Adds() const {
    std::lock_guard lock(state->lock);
    return state->adds;
}

std::size_t SimulatedDriver::Starts() const {
    std::lock_guard lock(state->lock);
    return state->starts;
}

std::size_t SimulatedDriver::Closes() const {
    std::lock_guard lock(state->lock);
    return state->closes;
}

std::uint64_t SimulatedDriver::BlocksDelivered() const {
    // The counter is read without the state lock.
    return state->blocks.load(std::memory_order_relaxed);
}

std::vector<InputDevice> SimulatedDriver::InputDevices() {
    std::lock_guard lock(state->lock);
    std::vector<InputDevice> devices;
    for (std::size_t i = 0; i < state->inputs.size(); ++i) {
        const SimulatedInput& d = state->inputs[i].device;
        // An empty ServerName reports Name. Comparing the index with defaultInput marks no device
        // as default when it is -1.
        devices.push_back({d.Name, d.ServerName.empty() ? d.Name : d.ServerName, d.Channels, d.Rate,
                           int(i) == state->defaultInput, d.Monitor});
    }
    return devices;
}

MMRESULT SimulatedDriver::InputCapsResult(int index) {
    std::lock_guard lock(state->lock);
    // Unlike OpenInput, -1 is not resolved to the default input here. It gets
    // MMSYSERR_BADDEVICEID.
    if (index < 0 || std::size_t(index) >= state->inputs.size())
        return MMSYSERR_BADDEVICEID;
    return state->inputs[std::size_t(index)].device.CapsResult;
}

MMRESULT SimulatedDriver::OpenInput(int index, CaptureSink& sink,
                                    std::unique_ptr<CaptureStream>& stream) {
    std::unique_lock lock(state->lock);
    // Every request is recorded, including those that then fail.
    state->openRequests.push_back(index);
    const State::Entry* entry = state->Resolve(index);
    if (!entry)
        return MMSYSERR_BADDEVICEID;
    if (entry->device.OpenResult != MMSYSERR_NOERROR)
        return entry->device.OpenResult;
    // The id and a copy of the device are taken before unlocking, because `entry` may dangle once
    // the lock is released. The unlock is needed since SimStream's constructor takes the same
    // non-recursive lock.
    const std::uint64_t id = entry->id;
    SimulatedInput device = entry->device;
    lock.unlock();
    stream = std::make_unique<SimStream>(state, id, std::move(device), sink);
    return MMSYSERR_NOERROR;
}

std::vector<WaveOutDevice> SimulatedDriver::OutputDevices() {
    std::lock_guard lock(state->lock);
    return state->outputs;
}

std::vector<MixerDevice> SimulatedDriver::Mixers() {
    std::lock_guard lock(state->lock);
    return state->mixers;
}

MMRESULT SimulatedDriver::MixerOfInput(int index, UINT& mixerId) {
    std::lock_guard lock(state->lock);
    state->mixerRequests.push_back(index);
    const State::Entry* entry = state->Resolve(index);
    // Only -1 with no default input falls back to the mapper answers. mixerId is written only when
    // the result is MMSYSERR_NOERROR.
    if (!entry) {
        if (index != -1)
            return MMSYSERR_BADDEVICEID;
        if (state->mapperMixerResult == MMSYSERR_NOERROR)
            mixerId = state->mapperMixer;
        return state->mapperMixerResult;
    }
    if (entry->device.MixerResult == MMSYSERR_NOERROR)
        mixerId = entry->device.Mixer;
    return entry->device.MixerResult;
}

} // namespace mmsystem::simulated
