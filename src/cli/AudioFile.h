// SPDX-License-Identifier: GPL-3.0-or-later
// A sound file as the analysis takes it: read with libsndfile (WAV, FLAC, Ogg Vorbis and the
// rest it knows), its channels averaged to one, and any other rate converted to 44,100 Hz with
// libsoxr, then rounded to 16-bit samples as a recording would be. Beside that, the levels of
// the file's own samples, at their own depth and rate.
//
// Memory stays within a few megabytes whatever the header says: the buffers are sized from the
// channels and rate within fixed bounds, and rates below 1,000 Hz are refused.
#pragma once

#include "cli/SampleLevels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;
struct soxr;

namespace cli {

// The part of a file to read: from StartSeconds on, Seconds of it (the rest where none).
struct FileRange {
    double StartSeconds = 0;
    std::optional<double> Seconds;
};

class AudioFile {
public:
    AudioFile();
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // False with why in error: no such file, a folder, not audio, truncated, no audio in it, a
    // rate below 1,000 Hz, a start past its end.
    bool Open(const std::string& path, const FileRange& range, std::string& error);
    // Up to count samples at 44,100 Hz; fewer only at the end. False with error on a read error.
    bool Read(std::int16_t* out, std::size_t count, std::size_t& got, std::string& error);

    // What is to be read of the range at 44,100 Hz, as the header tells once the file is open.
    std::uint64_t Samples() const;
    int Rate() const { return rate; }
    int Channels() const { return channels; }
    // The levels of the file's own samples read so far.
    const SampleLevels& Levels() const { return levels; }
    // Once Read has reached the end: the file ended before the frames it held when opened,
    // because it was made shorter while it was read.
    bool Shrank() const { return shrank; }

    // The lowest rate read: below it a header is taken for a damaged one.
    static constexpr int MinRate = 1000;

private:
    bool MakeConverter(std::string& error);
    bool Seek(std::int64_t frame, std::string& error);
    // Mono frames at the file's rate, scaled to 16-bit sample units, into `mono`.
    bool ReadMono(std::size_t frames, std::size_t& got, std::string& error);
    void NoteEnd();

    sf_private_tag* file = nullptr;
    soxr* converter = nullptr;
    std::string path;
    int rate = 0;
    int channels = 0;
    std::size_t chunkFrames = 0; // frames read from the file at a time
    std::int64_t framesHeld = 0; // as the file said when opened
    std::int64_t firstFrame = 0;
    std::int64_t framesLeft = 0; // of the range
    std::int64_t framesRead = 0;
    std::uintmax_t bytesHeld = 0; // the file's size when opened
    bool fileEnded = false;
    bool converterDrained = false;
    bool shrank = false;
    SampleLevels levels;
    std::vector<float> interleaved;
    std::vector<float> mono;
    std::vector<float> converted;
    std::size_t convertedCount = 0; // samples the converter last gave
    std::size_t convertedAt = 0;    // of those, already handed out
};

} // namespace cli
