// SPDX-License-Identifier: GPL-3.0-or-later
// A sound file as the analysis takes it: read with libsndfile (WAV, FLAC, Ogg Vorbis and the
// rest it knows), its channels averaged to one, and any other rate converted to 44,100 Hz with
// libsoxr, then rounded to 16-bit samples as a recording would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct soxr;

namespace cli {

class AudioFile {
public:
    AudioFile();
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // False with why in error: no such file, a folder, not audio, truncated, no audio in it.
    bool Open(const std::string& path, std::string& error);
    // Up to count samples at 44,100 Hz; fewer only at the end. False with error on a read error.
    bool Read(std::int16_t* out, std::size_t count, std::size_t& got, std::string& error);

    int Rate() const { return rate; }
    int Channels() const { return channels; }

private:
    // Mono frames at the file's rate, scaled to 16-bit sample units, into `mono`.
    bool ReadMono(std::size_t frames, std::size_t& got, std::string& error);

    sf_private_tag* file = nullptr;
    soxr* converter = nullptr;
    int rate = 0;
    int channels = 0;
    bool fileEnded = false;
    bool converterDrained = false;
    std::vector<float> interleaved;
    std::vector<float> mono;
    std::vector<float> converted;
    std::size_t convertedCount = 0; // samples the converter last gave
    std::size_t convertedAt = 0;    // of those, already handed out
};

} // namespace cli
