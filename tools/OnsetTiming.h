// SPDX-License-Identifier: GPL-3.0-or-later
// Where the time goes from a sound's first sample to the first frame that shows it, worked out
// from what a second recording client of the same source sees: the pieces the server hands over
// (when the client read each, and how many samples it had by then) and, per burst, the burst's
// first sample and when the window showed it. Pure arithmetic, so that tests can feed it a
// timeline whose answer they know.
//
// The server hands a source's clients the same pieces at the same moments, on its own clock: a
// piece's reading time less the samples read by its end over the rate is a constant plus the
// reader's delay in waking, and the least such value over the pieces around it leaves the delay
// out. A sample's own time is then the hand-over of its piece less the samples after it.
//
// The analyser's blocks end at one place of this recording modulo the block (the two streams
// differ by a constant count of samples). A frame shows a burst after the hand-over of the piece
// that completed its block and before the next one's (so long as the analyser takes less than
// the pieces' spacing), so that piece and the one before it bound the block's end, and so does
// the onset; the place most tries agree on is taken, if more than half do. Pieces as long as a
// block bound it too loosely, and the blocks are then not placed. The places all tries allow run
// from the latest start of those bounds to the earliest end; the run's last is taken, exact when
// some try's block ended with its piece. Where the pieces always split the recording at the same
// places (PipeWire at the recording's rate) that is the end of a piece, and nothing in the tries
// tells a place within the piece from it: the onsets' places in their blocks shift, and with them
// where the window's threshold seems to fall, but they fit alike.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace onset {

struct Delivery {
    double time;      // when the reader had it, in seconds
    std::int64_t end; // samples read by its end
};

struct Try {
    std::int64_t onset; // the burst's first sample
    double shown;       // the first report of a frame that shows it
    double read;        // when the reader had the piece that holds the onset
};

class Timeline {
public:
    explicit Timeline(std::vector<Delivery> deliveries);
    std::size_t Size() const { return deliveries_.size(); }
    std::int64_t Begin(std::size_t i) const { return i ? deliveries_[i - 1].end : 0; }
    std::int64_t End(std::size_t i) const { return deliveries_[i].end; }
    double HandedOver(std::size_t i) const { return handedOver_[i]; }
    // The delivery that holds the sample, if it came.
    std::optional<std::size_t> Holding(std::int64_t sample) const;
    // The last delivery handed over before the time, if any.
    std::optional<std::size_t> LastHandedOver(double time) const;
    // Its hand-over less the samples after it in its piece.
    double SampleTime(std::int64_t sample, std::size_t holding) const;
    // Medians over the run: samples per delivery, and seconds between them.
    double MedianSize() const;
    double MedianSpacing() const;

private:
    std::vector<Delivery> deliveries_;
    std::vector<double> handedOver_;
};

// Where the analyser's blocks end, as a place in the recording modulo the block; how many tries
// agree; and the earliest place that fits them as well (phase itself when the tries tell).
struct BlockPlace {
    int phase;
    int agreeing;
    int earliest;
};
std::optional<BlockPlace> PlaceBlocks(const Timeline& timeline, const std::vector<Try>& tries);

// One try, in seconds. The placed parts add up to total.
struct Parts {
    double total;     // the onset's own time to the frame
    double fromPiece; // the hand-over of the piece holding the onset to the frame
    double reader;    // the hand-over of that piece to the reader's reading it
    bool placed;      // the parts below are known
    double position;  // where in its block the onset fell, 0 to 1
    double rest;      // the onset to the end of its block
    double window;    // a block more when the frame of its own block did not show it
    double delivery;  // the block's last sample to a reader's having the piece completing it
    double toScreen;  // the reader's having it to the frame
};
// Tries whose onset no delivery holds are left out; those whose frame came before the hand-over
// of the piece holding the onset (by the server's clock as this recording sees it) not placed.
std::vector<Parts> Analyse(const Timeline& timeline, const std::vector<Try>& tries,
                           const std::optional<BlockPlace>& place);

// Where in their blocks the window's threshold falls, found from the placed tries: the place
// that leaves fewest of them on the wrong side (shown a frame late before it, at once past it),
// midway between the tries either side; and how many it leaves there. None without tries of
// both kinds.
struct Threshold {
    double position;
    int misplaced;
};
std::optional<Threshold> WindowThreshold(const std::vector<Parts>& parts);

} // namespace onset
