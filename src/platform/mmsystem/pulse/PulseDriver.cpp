// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseDriver.h"

#include "platform/mmsystem/pulse/PulseCaptureStream.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>

namespace mmsystem::pulse {

namespace {

// Collects one introspection list; the callbacks run on the loop thread under its lock.
template <class Item> struct Listing {
    // Used by Finish to wake the waiting caller.
    PulseConnection* connection;
    std::vector<Item> items;
    bool done = false;
};

// Any nonzero eol ends the list, the error end as well as the normal one; item calls carry eol 0.
template <class Item> void Finish(Listing<Item>& l, int eol) {
    if (eol != 0) {
        l.done = true;
        l.connection->Signal();
    }
}

std::string Text(const char* s) {
    return s ? s : "";
}

// What sinks and sources have alike.
template <class Info> PulseNode ReadNode(const Info* info) {
    PulseNode n;
    n.Index = info->index;
    n.Name = Text(info->name);
    n.Description = Text(info->description);
    n.Card = info->card;
    n.Channels = info->channel_map.channels;
    n.Rate = info->sample_spec.rate;
    for (std::uint32_t i = 0; i < info->n_ports; ++i) {
        const char* d = info->ports[i]->description;
        // A port is labelled by its description, or by its name when the description is null or
        // empty.
        n.Ports.push_back(Text(d && *d ? d : info->ports[i]->name));
    }
    return n;
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto& l = *static_cast<Listing<PulseNode>*>(user);
    if (info) {
        PulseNode n = ReadNode(info);
        // A source with a sink to monitor is that sink's monitor.
        n.Monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        l.items.push_back(std::move(n));
    }
    Finish(l, eol);
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto& l = *static_cast<Listing<PulseNode>*>(user);
    if (info) {
        PulseNode n = ReadNode(info);
        if (n.Channels >= 2) {
            n.LeftVolume = pa_cvolume_get_position(&info->volume, &info->channel_map,
                                                   PA_CHANNEL_POSITION_FRONT_LEFT);
            n.RightVolume = pa_cvolume_get_position(&info->volume, &info->channel_map,
                                                    PA_CHANNEL_POSITION_FRONT_RIGHT);
            // A map without front left/right (surround only): first and second channel.
            if (n.LeftVolume == PA_VOLUME_MUTED && n.RightVolume == PA_VOLUME_MUTED) {
                n.LeftVolume = info->volume.values[0];
                n.RightVolume = info->volume.values[1];
            }
        } else {
            // One channel: the single volume goes into LeftVolume and RightVolume stays 0.
            n.LeftVolume = pa_cvolume_max(&info->volume);
        }
        n.Latency = (info->flags & PA_SINK_LATENCY) != 0;
        l.items.push_back(std::move(n));
    }
    Finish(l, eol);
}

void OnCard(pa_context*, const pa_card_info* info, int eol, void* user) {
    auto& l = *static_cast<Listing<PulseCard>*>(user);
    if (info) {
        PulseCard c;
        c.Index = info->index;
        const char* d = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
        // The card's device description property, else its name.
        c.Description = Text(d ? d : info->name);
        c.AlsaCard = AlsaCardOf(pa_proplist_gets(info->proplist, "alsa.card"));
        for (std::uint32_t i = 0; i < info->n_ports; ++i) {
            const pa_card_port_info* p = info->ports[i];
            c.Ports.push_back({Text(p->description ? p->description : p->name),
                               p->direction == PA_DIRECTION_OUTPUT});
        }
        l.items.push_back(std::move(c));
    }
    Finish(l, eol);
}

template <class Item, class Start>
std::optional<std::vector<Item>> List(PulseConnection& c, Start start) {
    // The listing lives on this stack while the callbacks write into it, which is why List may
    // return only once the operation has ended.
    Listing<Item> l{&c, {}, false};
    // Held for the whole wait; pa_threaded_mainloop_wait releases it while sleeping, so the loop
    // thread can run the callbacks.
    PulseConnection::Lock lock(c);
    pa_operation* op = start(c.Context(), &l);
    // No operation was started, so no callback will touch l.
    if (!op)
        return std::nullopt;
    // The list callback sees the end before the operation is marked done: wait for both, so
    // that nothing runs on l after it is gone.
    const bool ok = c.WaitOperation(op, ServerTimeout);
    // A timeout, a cancel or a missing end gives nullopt, which callers tell apart from an empty
    // list.
    if (!ok || !l.done)
        return std::nullopt;
    // Ordered by server index, whatever order the server sent: indices 5 then 2 come out 2, 5.
    std::sort(l.items.begin(), l.items.end(),
              [](const Item& a, const Item& b) { return a.Index < b.Index; });
    return std::move(l.items);
}

} // namespace

std::unique_ptr<PulseDriver> PulseDriver::Create(std::chrono::milliseconds timeout,
                                                 std::shared_ptr<ServerStall> stall) {
    // Not make_unique: the constructor is private.
    std::unique_ptr<PulseDriver> d(new PulseDriver);
    // With no stall given, the driver keeps the one its member initializer made.
    if (stall)
        d->stall_ = std::move(stall);
    d->connection_ = std::make_unique<PulseConnection>(d->stall_);
    // A connect that timed out has already marked the stall.
    if (!d->connection_->Connect(timeout))
        return nullptr;
    return d;
}

bool PulseDriver::EnsureConnected() {
    // While stalled, answer at once with no wait at all.
    if (connection_->Stalled())
        return false;
    // A failed reconnect leaves no main loop behind, so there is nothing to lock: connect anew.
    if (connection_->Loop()) {
        PulseConnection::Lock lock(*connection_);
        if (connection_->Ready())
            return true;
    }
    // Connect tears down any old loop and context first.
    return connection_->Connect(ServerTimeout);
}

std::optional<std::vector<PulseNode>> PulseDriver::Sources() {
    if (!EnsureConnected())
        return std::nullopt;
    return List<PulseNode>(*connection_, [](pa_context* c, void* l) {
        return pa_context_get_source_info_list(c, &OnSource, l);
    });
}

std::optional<std::vector<PulseNode>> PulseDriver::Sinks() {
    if (!EnsureConnected())
        return std::nullopt;
    return List<PulseNode>(*connection_, [](pa_context* c, void* l) {
        return pa_context_get_sink_info_list(c, &OnSink, l);
    });
}

std::optional<std::vector<PulseCard>> PulseDriver::Cards() {
    if (!EnsureConnected())
        return std::nullopt;
    return List<PulseCard>(*connection_, [](pa_context* c, void* l) {
        return pa_context_get_card_info_list(c, &OnCard, l);
    });
}

std::optional<std::string> PulseDriver::DefaultSourceName() {
    if (!EnsureConnected())
        return std::nullopt;
    struct Answer {
        PulseConnection* connection;
        std::optional<std::string> name;
    } answer{connection_.get(), std::nullopt};
    PulseConnection::Lock lock(*connection_);
    pa_operation* op = pa_context_get_server_info(
        connection_->Context(),
        [](pa_context*, const pa_server_info* info, void* user) {
            auto& a = *static_cast<Answer*>(user);
            if (info && info->default_source_name)
                a.name = info->default_source_name;
            // Wakes WaitOperation, whose own state callback signals too.
            a.connection->Signal();
        },
        &answer);
    if (!connection_->WaitOperation(op, ServerTimeout))
        return std::nullopt;
    return answer.name;
}

std::vector<InputDevice> PulseDriver::InputDevices() {
    // A failed listing gives an empty snapshot, yet listed_ is set, so indices then refer to no
    // devices until the next call.
    inputs_ = Sources().value_or(std::vector<PulseNode>{});
    listed_ = true;
    // The default is asked only when there are sources; an unanswered query leaves none marked.
    const std::string defaultSource = inputs_.empty() ? "" : DefaultSourceName().value_or("");
    std::vector<InputDevice> devices;
    devices.reserve(inputs_.size());
    for (const PulseNode& n : inputs_)
        devices.push_back(MakeInputDevice(n, defaultSource));
    return devices;
}

MMRESULT PulseDriver::OpenInput(int index, CaptureSink& sink,
                                std::unique_ptr<CaptureStream>& stream) {
    // Negative index: the server's default source, and the stream follows it.
    if (index < 0)
        return PulseCaptureStream::Open(nullptr, sink, stream, stall_);
    // Takes the snapshot if none was taken, so index means what InputDevices would have listed.
    if (!listed_)
        InputDevices();
    if (std::size_t(index) >= inputs_.size())
        return MMSYSERR_BADDEVICEID;
    // The name's buffer lives in inputs_, which does not change during Open.
    return PulseCaptureStream::Open(inputs_[std::size_t(index)].Name.c_str(), sink, stream, stall_);
}

std::vector<WaveOutDevice> PulseDriver::OutputDevices() {
    std::vector<WaveOutDevice> devices;
    // With no answer there are simply no outputs.
    for (const PulseNode& sink : Sinks().value_or(std::vector<PulseNode>{}))
        devices.push_back(MakeWaveOutDevice(sink));
    return devices;
}

std::vector<MixerDevice> PulseDriver::Mixers() {
    // Without the sources there is no telling what the mixers control: none, as with no server.
    auto sources = Sources();
    auto cards = Cards();
    if (!sources || !cards)
        return {};
    // Without sinks the mixers still come, just without speaker destinations.
    return BuildMixers(std::move(*cards), Sinks().value_or(std::vector<PulseNode>{}), *sources);
}

MMRESULT PulseDriver::MixerOfInput(int index, UINT& mixerId) {
    // InvalidIndex stays when no card is found, and MixerOfSource maps it to the server's mixer.
    std::uint32_t card = InvalidIndex;
    if (index < 0) {
        // The default source's; with none (no sources at all), still the server's own mixer.
        const auto name = DefaultSourceName();
        const auto sources = Sources();
        if (!name || !sources)
            return MMSYSERR_NODRIVER;
        // A default name that matches no listed source leaves card invalid, hence the server's
        // mixer.
        for (const PulseNode& n : *sources) {
            if (n.Name == *name)
                card = n.Card;
        }
    } else {
        // The same snapshot as OpenInput, so the index means the same device.
        if (!listed_)
            InputDevices();
        if (std::size_t(index) >= inputs_.size())
            return MMSYSERR_BADDEVICEID;
        card = inputs_[std::size_t(index)].Card;
    }
    const auto cards = Cards();
    if (!cards)
        return MMSYSERR_NODRIVER;
    // Cards with indices 3 and 7: card 7 gives 1, card 9 or InvalidIndex gives 2, the server's
    // mixer.
    mixerId = MixerOfSource(*cards, card);
    return MMSYSERR_NOERROR;
}

} // namespace mmsystem::pulse
