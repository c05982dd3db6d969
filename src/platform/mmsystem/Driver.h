// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between the wave/mixer front (mmsystem.cpp) and the backends. The front checks
// handles, header states and formats once; a backend only lists devices and delivers samples.
#pragma once

#include "format/AudioFormat.h"
#include "platform/mmsystem/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mmsystem {

// Implemented by the front. A backend calls it from its own thread only.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // Samples in the one format (format/AudioFormat.h), in order. Fills queued headers oldest first
    // and announces each full one; samples with no header queued are dropped and counted.
    virtual void Deliver(const std::int16_t* samples, std::size_t count) = 0;
    // How many samples Deliver takes now without dropping any. A backend with a buffer of its
    // own (a sound server's) keeps the rest there until the window hands blocks back.
    virtual std::size_t Room() const { return SIZE_MAX; }
    // The stream has failed for good (device gone, server gone): every queued header is
    // completed at once and further adds are refused.
    virtual void Fail() = 0;
};

// One open capture stream. Created stopped; Close() is called once, on the GUI thread, and
// returns only when the backend will call the sink no more.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual MMRESULT Start() = 0;
    virtual void Close() = 0;
    // Consulted by the front before a header is queued; a non-zero result refuses the add.
    virtual MMRESULT AcceptAdd() { return MMSYSERR_NOERROR; }
};

// What the program knows of one input device beyond its listed name: enough to tell it apart
// from the others when the list changes, and to describe it.
struct InputDevice {
    std::string Name;       // the description, as listed (the front cuts it to fit szPname)
    std::string ServerName; // the backend's own name: a server's source name, an ALSA PCM
    unsigned Channels = 0;  // as the device records; 0 where unknown without opening it
    unsigned Rate = 0;      // samples per second, likewise
    bool Default = false;   // what WAVE_MAPPER opens
    bool Monitor = false;   // the monitor of an output: what the machine plays
};

struct WaveOutDevice {
    std::string Name;
    DWORD Support = 0; // WAVECAPS_* bits
    DWORD Volume = 0;  // low word left (or only), high word right
};

struct MixerSource {
    std::string Name;
    DWORD Channels = 0;
};

struct MixerDestination {
    std::string Name;
    DWORD ComponentType = MIXERLINE_COMPONENTTYPE_DST_UNDEFINED;
    DWORD Controls = 0;
    std::vector<MixerSource> Sources = {};
};

// A mixer's identifier is its position in the driver's list, whichever the backend.
struct MixerDevice {
    std::string Name;
    std::vector<MixerDestination> Destinations = {};
    // The ALSA card number whose controls the mixer shows; -1 for none (a sound server's own
    // volume control, a card the server does not take from ALSA).
    int AlsaCard = -1;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual const char* Name() const = 0;

    // Input devices in identifier order, with the names as the backend has them.
    virtual std::vector<InputDevice> InputDevices() = 0;
    // Whether the capabilities of input index can be read now; waveInGetDevCapsA passes a
    // refusal on. Backends that list names only never refuse.
    virtual MMRESULT InputCapsResult(int /*index*/) { return MMSYSERR_NOERROR; }
    // index -1 is the default input. On success sets stream and returns 0.
    virtual MMRESULT OpenInput(int index, CaptureSink& sink,
                               std::unique_ptr<CaptureStream>& stream) = 0;

    virtual std::vector<WaveOutDevice> OutputDevices() = 0;
    virtual std::vector<MixerDevice> Mixers() = 0;
    // The mixer of input device index (-1: default input); MMSYSERR_NODRIVER when none.
    virtual MMRESULT MixerOfInput(int index, UINT& mixerId) = 0;
};

// PulseAudio when a server answers within a short bound, else ALSA. Built by the backends.
std::unique_ptr<Driver> CreateDefaultDriver();
// The same choice again, keeping current (null: none yet) where it still fits: a server driver
// whose server answers, or the ALSA driver while no server does.
std::unique_ptr<Driver> ChooseDriver(std::unique_ptr<Driver> current);

// Replaces the active driver (tests install the simulated one); an installed driver stays until
// the next install. Null restores the default choice, made at the next use and again at every
// input device count while no device is open. Only while no device is open.
void InstallDriver(std::unique_ptr<Driver> driver);
Driver& ActiveDriver();

// The ALSA card of mixer mixerId, the mixers counted again (as mixerGetNumDevs does); -1 when
// the mixer names none or there is no such mixer. For the fallback mixer program, which takes a
// card number where the program passes the identifier mixerGetID has just answered.
int AlsaCardOfMixer(UINT mixerId);

// The input device of identifier id in the list as last counted by waveInGetNumDevs, or with
// WAVE_MAPPER the one marked as the default; MMSYSERR_BADDEVICEID when there is no such device.
MMRESULT GetInputDevice(UINT id, InputDevice& device);

// Samples dropped because no header was queued, over all streams since start-up.
std::uint64_t DroppedSampleCount();

} // namespace mmsystem
