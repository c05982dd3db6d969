// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files made by the tests: written with libsndfile into a folder of the test's own,
// removed with it.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace clitest {

class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/quorvane-cli-XXXXXX";
        dir = mkdtemp(name) ? name : "";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The names in the folder, to show that nothing was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string dir;
};

// value(i, channel) in -1 .. 1 for each of frames frames; format as libsndfile names it.
inline bool WriteSound(const std::string& path, int rate, int channels, std::int64_t frames,
                       int format, const std::function<double(std::int64_t, int)>& value) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    // In pieces: libsndfile passes each call's frames straight to the file.
    constexpr std::int64_t Piece = 4096;
    std::vector<double> piece(static_cast<std::size_t>(Piece * channels));
    bool written = true;
    for (std::int64_t first = 0; first < frames; first += Piece) {
        const std::int64_t count = std::min(Piece, frames - first);
        for (std::int64_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                piece[std::size_t(i * channels + c)] = value(first + i, c);
        written = written && sf_writef_double(f, piece.data(), count) == count;
    }
    return sf_close(f) == 0 && written;
}

// Samples as they are: a 16-bit mono file at 44.1 kHz, which the analysis reads back unchanged.
inline bool WriteSamples(const std::string& path, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const auto count = sf_count_t(samples.size());
    const bool written = sf_writef_short(f, samples.data(), count) == count;
    return sf_close(f) == 0 && written;
}

// A sine of the given frequency and level against full scale (32768), on every channel.
inline std::function<double(std::int64_t, int)> Sine(double frequency, double dbfs, int rate) {
    const double amplitude = std::pow(10.0, dbfs / 20.0) * 32767.0 / 32768.0;
    return [=](std::int64_t i, int) {
        return amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate);
    };
}

// A PCM WAV made by hand, so that its header can say anything: rate, channels and bits as
// given, then dataBytes of silence.
inline bool WriteWav(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                     std::uint16_t bits, std::uint32_t dataBytes) {
    std::vector<unsigned char> bytes;
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const auto text = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    const std::uint16_t blockAlign = std::uint16_t(channels * bits / 8);
    text("RIFF");
    put(36 + std::uint64_t(dataBytes), 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(channels, 2);
    put(rate, 4);
    put(std::uint32_t(std::uint64_t(rate) * blockAlign), 4);
    put(blockAlign, 2);
    put(bits, 2);
    text("data");
    put(dataBytes, 4);
    bytes.resize(bytes.size() + dataBytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace clitest
