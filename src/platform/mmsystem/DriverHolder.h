// SPDX-License-Identifier: GPL-3.0-or-later
// The state behind the wave and mixer services: the active driver, the device lists as last
// counted, and the open input streams. Every member is used under lock, on the caller's thread;
// a driver thread reaches an open stream only through its HeaderRing.
#pragma once

#include "platform/mmsystem/Driver.h"
#include "platform/mmsystem/HeaderRing.h"
#include "platform/vcl/Messages.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mmsystem {

// An open wave-input device: the header ring the driver fills, announcing each full header to
// the window that opened it.
class InputStream final : public HeaderRing {
public:
    InputStream(HWND window, HWAVEIN handle)
        : window(window), target(MessageTarget(window)), handle(handle) {}
    ~InputStream() override { CloseDevice(); }

    std::unique_ptr<CaptureStream> device;
    bool started = false;
    // Set when the window opens another device after this one is closed: the block messages
    // of this stream still queued then would be taken against the new recording.
    const std::shared_ptr<std::atomic<bool>> withdrawal = std::make_shared<std::atomic<bool>>();
    HWND Window() const { return window; }

    // Caller's thread, after Reap and the checks of waveInAddBuffer.
    MMRESULT Add(WAVEHDR* header);
    // Caller's thread. Stops the device and hands every header still queued back as done,
    // with what it holds and without a message: the window hears nothing more of this handle.
    void CloseDevice();

private:
    void Completed(WAVEHDR* header) override;

    const HWND window;
    // Made here, on the caller's thread, so that posting from the driver's allocates nothing.
    const TMessageTarget target;
    const HWAVEIN handle;
};

struct DriverHolder {
    std::mutex lock;
    std::unique_ptr<Driver> driver;
    bool installed = false; // by InstallDriver: kept, never chosen again
    // The device lists as last counted; identifiers refer to these until the next count.
    std::optional<std::vector<InputDevice>> inputs;
    std::optional<std::vector<WaveOutDevice>> outputs;
    std::optional<std::vector<MixerDevice>> mixers;
    // Handles are never reused, so a stale one can only be invalid.
    std::map<std::uintptr_t, std::unique_ptr<InputStream>> streams;
    std::uintptr_t nextHandle = 0x10000;
    // Per window, the streams closed since it last opened one, whose messages may still wait.
    std::map<HWND, std::vector<std::shared_ptr<std::atomic<bool>>>> closedSinceOpen;

    Driver& Active();
    const std::vector<InputDevice>& Inputs();
    const std::vector<WaveOutDevice>& Outputs();
    const std::vector<MixerDevice>& Mixers();
    // The backend is chosen anew at each device count, unless installed or in use.
    void ChooseAgain();
    void Closed(InputStream& stream);
    void Opened(HWND window);
    InputStream* Find(HWAVEIN handle);
};

DriverHolder& TheHolder();

} // namespace mmsystem
