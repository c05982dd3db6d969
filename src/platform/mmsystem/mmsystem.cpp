// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input, wave-output and mixer services over the active driver. Handles, header
// states, formats and identifiers are checked here once; a driver only lists devices and
// delivers samples.
//
// Threads: every function below runs on the caller's thread. A driver thread reaches an open
// stream only through its CaptureSink, and writes only sample memory and the stream's atomics;
// the WAVEHDR fields are brought up to date on the caller's thread, at the next call that
// names the handle.
#include "platform/mmsystem/mmsystem.h"

#include "format/AudioFormat.h"
#include "platform/mmsystem/DriverHolder.h"
#include "platform/mmsystem/NameField.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mmsystem {
namespace {

bool SupportedFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.nSamplesPerSec == SampleRate &&
           f.wBitsPerSample == BitsPerSample && f.nBlockAlign == BytesPerSample &&
           f.nAvgBytesPerSec == BytesPerSecond;
}

constexpr WORD SimpleMid = 0xFF;       // not a registered manufacturer
constexpr UINT DriverVersion = 0x0100; // 1.0

// What every capability query shares: the checks, the identity and the name of the device in
// the list as last counted, and the copy into the caller's record. describe fills in the rest
// of the record, or refuses with a code.
template <class Caps, class Devices, class Describe>
MMRESULT QueryCaps(UINT_PTR id, Caps* caps, UINT size, WORD product,
                   const Devices& (DriverHolder::*list)(), Describe describe) {
    if (!caps || size == 0)
        return MMSYSERR_INVALPARAM;
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    const Devices& devices = (holder.*list)();
    if (id >= devices.size())
        return MMSYSERR_BADDEVICEID;
    Caps full{};
    full.wMid = SimpleMid;
    full.wPid = product;
    full.vDriverVersion = DriverVersion;
    CopyName(full.szPname, sizeof full.szPname, devices[id].Name);
    if (const MMRESULT refused = describe(full, devices[id], holder))
        return refused;
    // As Windows does, a short record gets the leading part.
    std::memcpy(caps, &full, std::min<std::size_t>(size, sizeof(Caps)));
    return MMSYSERR_NOERROR;
}

// A fresh count of one device list; identifiers refer to it until the next count. For inputs
// the backend is chosen again first.
template <class Devices>
UINT Recount(std::optional<Devices> DriverHolder::*cache, const Devices& (DriverHolder::*list)(),
             bool chooseAgain = false) {
    DriverHolder& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    if (chooseAgain)
        holder.ChooseAgain();
    (holder.*cache).reset();
    return UINT((holder.*list)().size());
}

} // namespace
} // namespace mmsystem

using mmsystem::TheHolder;

UINT waveInGetNumDevs() {
    using mmsystem::DriverHolder;
    return mmsystem::Recount(&DriverHolder::inputs, &DriverHolder::Inputs, true);
}

MMRESULT waveInGetDevCapsA(UINT_PTR deviceId, WAVEINCAPSA* caps, UINT size) {
    return mmsystem::QueryCaps(deviceId, caps, size, 1, &mmsystem::DriverHolder::Inputs,
                               [deviceId](WAVEINCAPSA& full, const mmsystem::InputDevice&,
                                          mmsystem::DriverHolder& holder) {
                                   full.dwFormats = WAVE_FORMAT_4M16;
                                   full.wChannels = 1;
                                   return holder.Active().InputCapsResult(int(deviceId));
                               });
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
    const bool query = flags & WAVE_FORMAT_QUERY;
    if ((!handle && !query) || !format)
        return MMSYSERR_INVALPARAM;
    const DWORD known =
        CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT;
    if (flags & ~known)
        return MMSYSERR_INVALFLAG;
    const DWORD callbackType = flags & CALLBACK_TYPEMASK;
    if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW)
        return MMSYSERR_NOTSUPPORTED;
    if (!mmsystem::SupportedFormat(*format))
        return WAVERR_BADFORMAT;

    auto& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    if (deviceId != WAVE_MAPPER && deviceId >= holder.Inputs().size())
        return MMSYSERR_BADDEVICEID;
    if (query)
        return MMSYSERR_NOERROR;
    HWND window = callbackType == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    if (callbackType == CALLBACK_WINDOW && !window)
        return MMSYSERR_INVALPARAM;

    const std::uintptr_t id = holder.nextHandle;
    const auto h = reinterpret_cast<HWAVEIN>(id);
    auto stream = std::make_unique<mmsystem::InputStream>(window, h);
    const int index = deviceId == WAVE_MAPPER ? -1 : int(deviceId);
    if (const MMRESULT failed = holder.Active().OpenInput(index, *stream, stream->device))
        return failed;
    if (!stream->device)
        return MMSYSERR_ERROR;
    holder.nextHandle += 0x10;
    holder.Opened(window);
    holder.streams.emplace(id, std::move(stream));
    *handle = h;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, UINT size) {
    if (!text || size == 0)
        return MMSYSERR_INVALPARAM;
    static const std::map<MMRESULT, const char*> texts = {
        {MMSYSERR_NOERROR, "The operation completed successfully."},
        {MMSYSERR_ERROR, "An unspecified error occurred in the audio system."},
        {MMSYSERR_BADDEVICEID, "The device identifier does not name an installed device."},
        {MMSYSERR_NOTENABLED, "The audio driver could not be enabled."},
        {MMSYSERR_ALLOCATED,
         "The device is already in use. Wait until it is free, and then try again."},
        {MMSYSERR_INVALHANDLE, "The device handle is not valid."},
        {MMSYSERR_NODRIVER,
         "There is no driver for this device, or the device is no longer connected."},
        {MMSYSERR_NOMEM, "There is not enough memory, or too many buffers are queued."},
        {MMSYSERR_NOTSUPPORTED, "The device does not support this function."},
        {MMSYSERR_BADERRNUM, "The error number is not known to the audio system."},
        {MMSYSERR_INVALFLAG, "A flag passed to the audio system is not valid."},
        {MMSYSERR_INVALPARAM, "A parameter passed to the audio system is not valid."},
        {MMSYSERR_HANDLEBUSY, "The device handle is in use by another thread."},
        {MMSYSERR_NODRIVERCB, "The driver did not call back as expected."},
        {WAVERR_BADFORMAT, "The device cannot record in the requested waveform-audio format."},
        {WAVERR_STILLPLAYING, "The device still holds the buffer; it cannot be released yet."},
        {WAVERR_UNPREPARED, "The buffer header has not been prepared."},
        {WAVERR_SYNC, "The device is synchronous and was opened without allowing it."},
        {MIXERR_INVALLINE, "The mixer line does not exist."},
    };
    const auto it = texts.find(code);
    if (it == texts.end()) {
        text[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    const std::size_t n = std::min<std::size_t>(std::strlen(it->second), size - 1);
    std::memcpy(text, it->second, n);
    text[n] = '\0';
    return MMSYSERR_NOERROR;
}

namespace {

// The checks every header call shares; on success the stream's headers are up to date.
MMRESULT HeaderCall(HWAVEIN handle, WAVEHDR* header, UINT size, mmsystem::InputStream*& stream) {
    stream = TheHolder().Find(handle);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    // Only the fields before lpNext are used, so the 32 bytes of the 32-bit record will do.
    if (!header || size < offsetof(WAVEHDR, lpNext))
        return MMSYSERR_INVALPARAM;
    stream->Reap();
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
    std::lock_guard lock(TheHolder().lock);
    mmsystem::InputStream* stream;
    if (const MMRESULT r = HeaderCall(handle, header, size, stream))
        return r;
    if (stream->IsQueued(header))
        return WAVERR_STILLPLAYING;
    if (!header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
    std::lock_guard lock(TheHolder().lock);
    mmsystem::InputStream* stream;
    if (const MMRESULT r = HeaderCall(handle, header, size, stream))
        return r;
    if (stream->IsQueued(header))
        return WAVERR_STILLPLAYING;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (!header->lpData || header->dwBufferLength < sizeof(std::int16_t))
        return MMSYSERR_INVALPARAM;
    return stream->Add(header);
}

MMRESULT waveInStart(HWAVEIN handle) {
    std::lock_guard lock(TheHolder().lock);
    mmsystem::InputStream* stream = TheHolder().Find(handle);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (stream->HasFailed())
        return MMSYSERR_NODRIVER;
    if (stream->started)
        return MMSYSERR_NOERROR;
    const MMRESULT r = stream->device->Start();
    stream->started = r == MMSYSERR_NOERROR;
    return r;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
    std::lock_guard lock(TheHolder().lock);
    mmsystem::InputStream* stream;
    if (const MMRESULT r = HeaderCall(handle, header, size, stream))
        return r;
    if (stream->IsQueued(header))
        return WAVERR_STILLPLAYING;
    // Unpreparing a header that was never prepared has no effect and succeeds.
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Unlike Windows, which answers WAVERR_STILLPLAYING while buffers are queued and keeps the
// device open, this closes in any case: the device stops writing into the caller's memory, and
// every queued header comes back done. A device that never fills its blocks would otherwise
// stay open for good once the caller's bounded wait has given up.
MMRESULT waveInClose(HWAVEIN handle) {
    auto& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    auto it = holder.streams.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == holder.streams.end())
        return MMSYSERR_INVALHANDLE;
    it->second->CloseDevice();
    holder.Closed(*it->second);
    holder.streams.erase(it);
    return MMSYSERR_NOERROR;
}

UINT waveOutGetNumDevs() {
    using mmsystem::DriverHolder;
    return mmsystem::Recount(&DriverHolder::outputs, &DriverHolder::Outputs);
}

MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size) {
    return mmsystem::QueryCaps(
        deviceId, caps, size, 2, &mmsystem::DriverHolder::Outputs,
        [](WAVEOUTCAPSA& full, const mmsystem::WaveOutDevice& device, mmsystem::DriverHolder&) {
            full.dwFormats = WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;
            full.wChannels = 2;
            full.dwSupport = device.Support;
            return MMSYSERR_NOERROR;
        });
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume) {
    if (!volume)
        return MMSYSERR_INVALPARAM;
    auto& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    // No output is ever opened here, so the "handle" is always an identifier.
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    const auto& outputs = holder.Outputs();
    if (id >= outputs.size())
        return MMSYSERR_BADDEVICEID;
    if (!(outputs[id].Support & WAVECAPS_VOLUME))
        return MMSYSERR_NOTSUPPORTED;
    *volume = outputs[id].Volume;
    return MMSYSERR_NOERROR;
}

UINT mixerGetNumDevs() {
    using mmsystem::DriverHolder;
    return mmsystem::Recount(&DriverHolder::mixers, &DriverHolder::Mixers);
}

MMRESULT mixerGetDevCapsA(UINT_PTR mixerId, MIXERCAPSA* caps, UINT size) {
    return mmsystem::QueryCaps(
        mixerId, caps, size, 3, &mmsystem::DriverHolder::Mixers,
        [](MIXERCAPSA& full, const mmsystem::MixerDevice& device, mmsystem::DriverHolder&) {
            full.cDestinations = DWORD(device.Destinations.size());
            return MMSYSERR_NOERROR;
        });
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    // Only mixer identifiers are taken: no mixer is ever opened here.
    if (flags & ~(MIXER_GETLINEINFOF_QUERYMASK | MIXER_OBJECTF_TYPEMASK) ||
        (flags & MIXER_OBJECTF_TYPEMASK) != MIXER_OBJECTF_MIXER)
        return MMSYSERR_INVALFLAG;
    const DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
    if (query != MIXER_GETLINEINFOF_DESTINATION && query != MIXER_GETLINEINFOF_SOURCE)
        return MMSYSERR_NOTSUPPORTED;

    auto& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    const auto id = reinterpret_cast<std::uintptr_t>(mixer);
    const auto& mixers = holder.Mixers();
    if (id >= mixers.size())
        return MMSYSERR_BADDEVICEID;
    const mmsystem::MixerDevice& device = mixers[id];
    if (line->dwDestination >= device.Destinations.size())
        return MIXERR_INVALLINE;
    const mmsystem::MixerDestination& dest = device.Destinations[line->dwDestination];
    const bool source = query == MIXER_GETLINEINFOF_SOURCE;
    if (source && line->dwSource >= dest.Sources.size())
        return MIXERR_INVALLINE;

    const DWORD d = line->dwDestination;
    const DWORD s = source ? line->dwSource : 0;
    std::memset(reinterpret_cast<char*>(line) + offsetof(MIXERLINEA, dwLineID), 0,
                sizeof(MIXERLINEA) - offsetof(MIXERLINEA, dwLineID));
    line->dwSource = s;
    // Destination d is line d; source s of it is line (s + 1) << 16 | d.
    std::string_view name;
    if (source) {
        const mmsystem::MixerSource& src = dest.Sources[s];
        line->dwLineID = ((s + 1) << 16) | d;
        line->fdwLine = MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE;
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
        line->cChannels = src.Channels;
        name = src.Name;
    } else {
        line->dwLineID = d;
        line->fdwLine = MIXERLINE_LINEF_ACTIVE;
        line->dwComponentType = dest.ComponentType;
        line->cChannels = 2;
        line->cConnections = DWORD(dest.Sources.size());
        line->cControls = dest.Controls;
        name = dest.Name;
        line->Target.dwType = dest.ComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN
                                  ? MIXERLINE_TARGETTYPE_WAVEIN
                              : dest.ComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
                                  ? MIXERLINE_TARGETTYPE_WAVEOUT
                                  : MIXERLINE_TARGETTYPE_UNDEFINED;
    }
    mmsystem::CopyName(line->szShortName, sizeof line->szShortName, name);
    mmsystem::CopyName(line->szName, sizeof line->szName, name);
    line->Target.wMid = mmsystem::SimpleMid;
    line->Target.wPid = 3;
    line->Target.vDriverVersion = mmsystem::DriverVersion;
    mmsystem::CopyName(line->Target.szPname, sizeof line->Target.szPname, device.Name);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) {
    if (!mixerId)
        return MMSYSERR_INVALPARAM;
    auto& holder = TheHolder();
    std::lock_guard lock(holder.lock);
    // An identifier in the low 32 bits, however the caller widened it (-1 is the mapper).
    const auto id = UINT(reinterpret_cast<std::uintptr_t>(object));
    switch (flags) {
    case MIXER_OBJECTF_MIXER:
        if (id >= holder.Mixers().size())
            return MMSYSERR_BADDEVICEID;
        *mixerId = id;
        return MMSYSERR_NOERROR;
    case MIXER_OBJECTF_WAVEIN: {
        if (id != WAVE_MAPPER && id >= holder.Inputs().size())
            return MMSYSERR_BADDEVICEID;
        UINT found = 0;
        const MMRESULT r = holder.Active().MixerOfInput(id == WAVE_MAPPER ? -1 : int(id), found);
        if (r == MMSYSERR_NOERROR)
            *mixerId = found;
        return r;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}
