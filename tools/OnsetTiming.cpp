// SPDX-License-Identifier: GPL-3.0-or-later
#include "OnsetTiming.h"

#include "format/AudioFormat.h"

#include <algorithm>
#include <cmath>

namespace onset {

namespace {

// Deliveries either side over which the server's clock is taken.
constexpr std::ptrdiff_t Around = 20;

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

Timeline::Timeline(std::vector<Delivery> deliveries) : deliveries_(std::move(deliveries)) {
    const auto n = std::ptrdiff_t(deliveries_.size());
    handedOver_.resize(deliveries_.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double clock = HUGE_VAL;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - Around);
             j < std::min(n, i + Around + 1); ++j)
            clock = std::min(clock, deliveries_[std::size_t(j)].time -
                                        double(deliveries_[std::size_t(j)].end) / SampleRate);
        handedOver_[std::size_t(i)] = clock + double(deliveries_[std::size_t(i)].end) / SampleRate;
    }
}

std::optional<std::size_t> Timeline::Holding(std::int64_t sample) const {
    const auto it = std::upper_bound(deliveries_.begin(), deliveries_.end(), sample,
                                     [](std::int64_t s, const Delivery& d) { return s < d.end; });
    if (it == deliveries_.end())
        return std::nullopt;
    return std::size_t(it - deliveries_.begin());
}

std::optional<std::size_t> Timeline::LastHandedOver(double time) const {
    const auto it = std::partition_point(handedOver_.begin(), handedOver_.end(),
                                         [time](double t) { return t < time; });
    if (it == handedOver_.begin())
        return std::nullopt;
    return std::size_t(it - handedOver_.begin()) - 1;
}

double Timeline::SampleTime(std::int64_t sample, std::size_t holding) const {
    return handedOver_[holding] - double(deliveries_[holding].end - 1 - sample) / SampleRate;
}

double Timeline::MedianSize() const {
    std::vector<double> v;
    for (std::size_t i = 1; i < deliveries_.size(); ++i)
        v.push_back(double(End(i) - Begin(i)));
    return Median(std::move(v));
}

double Timeline::MedianSpacing() const {
    std::vector<double> v;
    for (std::size_t i = 1; i < deliveries_.size(); ++i)
        v.push_back(handedOver_[i] - handedOver_[i - 1]);
    return Median(std::move(v));
}

namespace {

std::int64_t Mod(std::int64_t a) {
    return ((a % BlockSamples) + BlockSamples) % BlockSamples;
}

// A try against blocks ending at the given place: the end of the onset's own block, and of the
// last block that the piece before the frame completed.
struct Blocks {
    std::int64_t own;
    std::int64_t shown;
};

Blocks BlocksOf(const Timeline& timeline, const Try& t, std::size_t completing, int phase) {
    const std::int64_t end = timeline.End(completing);
    return {t.onset + 1 + Mod(phase - (t.onset + 1)), end - Mod(end - phase)};
}

} // namespace

std::optional<BlockPlace> PlaceBlocks(const Timeline& timeline, const std::vector<Try>& tries) {
    // Pieces as long as a block bound a block's end too loosely to place it.
    if (timeline.MedianSize() >= BlockSamples)
        return std::nullopt;
    // A block's end is one past its last sample, as a delivery's is.
    std::vector<int> votes(BlockSamples, 0);
    bool any = false;
    for (const Try& t : tries) {
        const auto c = timeline.LastHandedOver(t.shown);
        if (!c)
            continue;
        // The block's last sample is in the completing piece, and not before the onset.
        const std::int64_t from = std::max(timeline.Begin(*c), t.onset) + 1;
        const std::int64_t to = timeline.End(*c);
        if (to < from)
            continue;
        any = true;
        for (std::int64_t b = from; b <= to; ++b)
            ++votes[std::size_t(b % BlockSamples)];
    }
    // The most votes, from more than half the tries.
    const int most = *std::max_element(votes.begin(), votes.end());
    if (!any || 2 * std::size_t(most) <= tries.size())
        return std::nullopt;
    // Pieces that always split the recording at the same places leave a run of places with as
    // many votes (the first such run, going round); its last is taken.
    int start = 0;
    while (start < BlockSamples &&
           (votes[std::size_t(start)] != most || votes[std::size_t(Mod(start - 1))] == most))
        ++start;
    start %= BlockSamples; // every place alike: from 0
    int run = 1;
    while (run < BlockSamples && votes[std::size_t(Mod(start + run))] == most)
        ++run;
    return BlockPlace{int(Mod(start + run - 1)), most, start};
}

std::vector<Parts> Analyse(const Timeline& timeline, const std::vector<Try>& tries,
                           const std::optional<BlockPlace>& place) {
    std::vector<Parts> out;
    for (const Try& t : tries) {
        const auto h = timeline.Holding(t.onset);
        const auto c = timeline.LastHandedOver(t.shown);
        if (!h)
            continue;
        Parts p{};
        const double onsetTime = timeline.SampleTime(t.onset, *h);
        p.total = t.shown - onsetTime;
        p.fromPiece = t.shown - timeline.HandedOver(*h);
        p.reader = t.read - timeline.HandedOver(*h);
        if (place && c && *c >= *h) {
            const Blocks b = BlocksOf(timeline, t, *c, place->phase);
            if (b.shown >= b.own) {
                p.placed = true;
                p.position = double(t.onset - (b.own - BlockSamples)) / BlockSamples;
                p.rest = double(b.own - 1 - t.onset) / SampleRate;
                p.window = double(b.shown - b.own) / SampleRate;
                p.delivery = double(timeline.End(*c) - b.shown) / SampleRate;
                // On the onset's own clock, so that the parts add up to the whole.
                p.toScreen = p.total - p.rest - p.window - p.delivery;
            }
        }
        out.push_back(p);
    }
    return out;
}

std::optional<Threshold> WindowThreshold(const std::vector<Parts>& parts) {
    std::vector<std::pair<double, bool>> at; // position, shown late
    for (const Parts& p : parts)
        if (p.placed)
            at.emplace_back(p.position, p.window > 0);
    std::sort(at.begin(), at.end());
    int prompt = 0;
    for (const auto& a : at)
        prompt += a.second ? 0 : 1;
    if (prompt == 0 || prompt == int(at.size()))
        return std::nullopt;
    // Split before at[i]: the late ones before it and the prompt ones from it on are misplaced.
    std::optional<Threshold> best;
    int lateBefore = 0, promptFrom = prompt;
    for (std::size_t i = 0; i <= at.size(); ++i) {
        const int misplaced = lateBefore + promptFrom;
        if (i > 0 && i < at.size() && (!best || misplaced < best->misplaced))
            best = Threshold{(at[i - 1].first + at[i].first) / 2, misplaced};
        if (i < at.size()) {
            lateBefore += at[i].second ? 1 : 0;
            promptFrom -= at[i].second ? 0 : 1;
        }
    }
    return best;
}

} // namespace onset
