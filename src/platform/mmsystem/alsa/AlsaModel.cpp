// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/alsa/AlsaModel.h"

namespace mmsystem::alsa {

MixerDevice BuildAlsaMixer(const std::string& cardName, const std::vector<AlsaElement>& elements) {
    MixerDevice m;
    m.Name = cardName;
    // Controls starts at 0 and stays so unless the master element turns up.
    MixerDestination playback{"Playback", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0, {}};
    MixerDestination capture{"Capture", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 0, {}};
    for (const AlsaElement& e : elements) {
        // A channel count of 0 keeps an element off that side; one element can be a line on both.
        if (e.PlaybackChannels > 0) {
            playback.Sources.push_back({e.Name, e.PlaybackChannels});
            // Each present volume or switch counts one, so Controls ranges from 0 to 2.
            if (e.Name == "Master")
                playback.Controls = DWORD(e.PlaybackVolume) + DWORD(e.PlaybackSwitch);
        }
        if (e.CaptureChannels > 0) {
            capture.Sources.push_back({e.Name, e.CaptureChannels});
            if (e.Name == "Capture")
                capture.Controls = DWORD(e.CaptureVolume) + DWORD(e.CaptureSwitch);
        }
    }
    // Playback always precedes capture, and a side without sources is dropped.
    for (MixerDestination* d : {&playback, &capture}) {
        if (!d->Sources.empty())
            m.Destinations.push_back(std::move(*d));
    }
    return m;
}

} // namespace mmsystem::alsa
