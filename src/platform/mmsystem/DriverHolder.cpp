// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/DriverHolder.h"

#include <algorithm>
#include <utility>

namespace mmsystem {
namespace {

// Used when no backend can be made at all: a machine without sound.
class NoDevices final : public Driver {
public:
    const char* Name() const override { return "none"; }
    std::vector<InputDevice> InputDevices() override { return {}; }
    MMRESULT OpenInput(int, CaptureSink&, std::unique_ptr<CaptureStream>&) override {
        return MMSYSERR_BADDEVICEID;
    }
    std::vector<WaveOutDevice> OutputDevices() override { return {}; }
    std::vector<MixerDevice> Mixers() override { return {}; }
    MMRESULT MixerOfInput(int, UINT&) override { return MMSYSERR_NODRIVER; }
};

} // namespace

// The ring's own limits are checked first, then the backend may refuse, and only then is the
// header queued.
MMRESULT InputStream::Add(WAVEHDR* header) {
    if (const MMRESULT refused = CanAdd())
        return refused;
    if (const MMRESULT refused = device->AcceptAdd())
        return refused;
    return HeaderRing::Add(header);
}

// The backend is closed before headers are returned. Close returns only once the sink will be
// called no more, so ReturnAll cannot race the driver thread over head and filled.
void InputStream::CloseDevice() {
    if (!device)
        return;
    device->Close();
    device.reset();
    ReturnAll();
}

// Runs on the driver thread. The message carries the withdrawal flag, so a block still queued when
// the window opens another device can be dropped.
void InputStream::Completed(WAVEHDR* header) {
    if (window)
        PostWithdrawableMessage(target, MM_WIM_DATA, reinterpret_cast<WPARAM>(handle),
                                reinterpret_cast<LPARAM>(header), withdrawal);
}

// The default backend is made on first use, falling back to NoDevices, so Active always has a
// driver to return.
Driver& DriverHolder::Active() {
    if (!driver)
        driver = CreateDefaultDriver();
    if (!driver)
        driver = std::make_unique<NoDevices>();
    return *driver;
}

// The list is cached until reset, so identifiers index the same list between counts.
const std::vector<InputDevice>& DriverHolder::Inputs() {
    if (!inputs)
        inputs = Active().InputDevices();
    return *inputs;
}

const std::vector<WaveOutDevice>& DriverHolder::Outputs() {
    if (!outputs)
        outputs = Active().OutputDevices();
    return *outputs;
}

const std::vector<MixerDevice>& DriverHolder::Mixers() {
    if (!mixers)
        mixers = Active().Mixers();
    return *mixers;
}

// The driver is kept when one was installed, none exists yet, or a stream is open. When a
// different driver comes back, the output and mixer lists are dropped so they are counted from it.
void DriverHolder::ChooseAgain() {
    if (installed || !driver || !streams.empty())
        return;
    Driver* before = driver.get();
    driver = ChooseDriver(std::move(driver));
    if (driver.get() != before) {
        outputs.reset();
        mixers.reset();
    }
}

// Records the stream's withdrawal flag under its window, to be raised when that window next opens
// a device.
void DriverHolder::Closed(InputStream& stream) {
    if (stream.Window())
        closedSinceOpen[stream.Window()].push_back(stream.withdrawal);
}

// Raises every flag recorded for the window, so their still-queued messages are withdrawn, then
// forgets them.
void DriverHolder::Opened(HWND window) {
    const auto it = closedSinceOpen.find(window);
    if (it == closedSinceOpen.end())
        return;
    for (const auto& withdrawal : it->second)
        withdrawal->store(true, std::memory_order_release);
    closedSinceOpen.erase(it);
}

// Handles are keys in the stream map, so an unknown or closed handle answers null.
InputStream* DriverHolder::Find(HWAVEIN handle) {
    auto it = streams.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == streams.end() ? nullptr : it->second.get();
}

DriverHolder& TheHolder() {
    static DriverHolder holder;
    return holder;
}

void InstallDriver(std::unique_ptr<Driver> driver) {
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    // Streams cannot outlive their driver: any still open are closed, their headers returned.
    for (auto& [id, stream] : holder.streams)
        holder.Closed(*stream);
    // Closed runs before the streams are destroyed; each destructor then closes its device and
    // returns its headers.
    holder.streams.clear();
    holder.inputs.reset();
    holder.outputs.reset();
    holder.mixers.reset();
    holder.installed = driver != nullptr;
    holder.driver = std::move(driver);
}

int AlsaCardOfMixer(UINT mixerId) {
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    // Counted again: the identifier comes from a mixerGetID just made, which the driver answers
    // from its cards as they are now, not as the last count saw them.
    holder.mixers.reset();
    const auto& mixers = holder.Mixers();
    // An identifier past the end of the list answers -1.
    return mixerId < mixers.size() ? mixers[mixerId].AlsaCard : -1;
}

MMRESULT GetInputDevice(UINT id, InputDevice& device) {
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    const auto& inputs = holder.Inputs();
    // WAVE_MAPPER takes the first device marked Default. The call fails if none is marked.
    if (id == WAVE_MAPPER) {
        const auto it = std::find_if(inputs.begin(), inputs.end(),
                                     [](const InputDevice& d) { return d.Default; });
        if (it == inputs.end())
            return MMSYSERR_BADDEVICEID;
        device = *it;
        return MMSYSERR_NOERROR;
    }
    if (id >= inputs.size())
        return MMSYSERR_BADDEVICEID;
    device = inputs[id];
    return MMSYSERR_NOERROR;
}

Driver& ActiveDriver() {
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    return holder.Active();
}

} // namespace mmsystem
