// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AudioFile.h"

#include "format/AudioFormat.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace cli {
namespace {

constexpr std::size_t ChunkFrames = 4096;

// A file shorter than its header says: libsndfile reads what there is, and notes the length
// it expected beside the one it found. Writers that stream leave a length of 0 or all ones,
// which is no sign of loss.
bool DataChunkCutShort(SNDFILE* file) {
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("data") || line.find("(should be") == std::string::npos)
            continue;
        const auto colon = line.find(':');
        const unsigned long long declared =
            colon == std::string::npos ? 0 : std::strtoull(line.c_str() + colon + 1, nullptr, 0);
        if (declared != 0 && declared != 0xFFFFFFFFull)
            return true;
    }
    return false;
}

std::string OpenError(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return "no such file";
    if (fs::is_directory(status))
        return "it is a folder, not a file";
    if (access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    switch (sf_error(nullptr)) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "not a sound file that libsndfile reads";
    default:
        return std::string("not a readable sound file (libsndfile: ") + sf_strerror(nullptr) + ")";
    }
}

std::int16_t ToSample(float v) {
    // Halves away from zero, as the channels of a live source are averaged.
    return std::int16_t(std::clamp(std::round(double(v)), -32768.0, 32767.0));
}

} // namespace

AudioFile::AudioFile() = default;

AudioFile::~AudioFile() {
    if (converter)
        soxr_delete(converter);
    if (file)
        sf_close(file);
}

bool AudioFile::Open(const std::string& path, std::string& error) {
    SF_INFO info{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = OpenError(path);
        return false;
    }
    if (info.samplerate <= 0 || info.channels <= 0) {
        error = "its header gives no sample rate or no channels";
        return false;
    }
    if (DataChunkCutShort(file)) {
        error = "it is truncated: it holds less audio than its header says";
        return false;
    }
    if (info.frames <= 0) {
        error = "it holds no audio";
        return false;
    }
    rate = info.samplerate;
    channels = info.channels;
    interleaved.resize(ChunkFrames * std::size_t(channels));
    mono.resize(ChunkFrames);
    if (rate != SampleRate) {
        // High quality: flat to 20 kHz within a hundredth of a dB, at a few thousand times real
        // time on one core.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failed = nullptr;
        converter = soxr_create(double(rate), SampleRate, 1, &failed, &io, &quality, &runtime);
        if (!converter) {
            error = std::string("cannot convert its rate of ") + std::to_string(rate) +
                    " Hz (libsoxr: " + (failed ? failed : "unknown") + ")";
            return false;
        }
        converted.resize(std::size_t(double(ChunkFrames) * SampleRate / rate) + 64);
    }
    return true;
}

bool AudioFile::ReadMono(std::size_t frames, std::size_t& got, std::string& error) {
    const sf_count_t n = sf_readf_float(file, interleaved.data(), sf_count_t(frames));
    if (n < 0 || (n == 0 && sf_error(file) != SF_ERR_NO_ERROR)) {
        error = std::string("cannot read it (libsndfile: ") + sf_strerror(file) + ")";
        return false;
    }
    got = std::size_t(n);
    // libsndfile scales 16-bit samples by 1/32768 exactly, so a 16-bit file comes back as it is.
    const float scale = 32768.0f / float(channels);
    for (std::size_t f = 0; f < got; ++f) {
        const float* frame = &interleaved[f * std::size_t(channels)];
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += frame[c];
        mono[f] = sum * scale;
    }
    return true;
}

bool AudioFile::Read(std::int16_t* out, std::size_t count, std::size_t& got, std::string& error) {
    got = 0;
    while (got < count) {
        if (!converter) {
            if (fileEnded)
                break;
            std::size_t n = 0;
            if (!ReadMono(std::min(count - got, ChunkFrames), n, error))
                return false;
            if (n == 0) {
                fileEnded = true;
                break;
            }
            for (std::size_t i = 0; i < n; ++i)
                out[got + i] = ToSample(mono[i]);
            got += n;
            continue;
        }
        if (convertedAt < converted.size() && convertedAt < convertedCount) {
            const std::size_t n = std::min(count - got, convertedCount - convertedAt);
            for (std::size_t i = 0; i < n; ++i)
                out[got + i] = ToSample(converted[convertedAt + i]);
            convertedAt += n;
            got += n;
            continue;
        }
        if (converterDrained)
            break;
        std::size_t in = 0;
        if (!fileEnded) {
            if (!ReadMono(ChunkFrames, in, error))
                return false;
            fileEnded = in == 0;
        }
        std::size_t done = 0;
        // At the end, a null input flushes what the converter still holds.
        const soxr_error_t failed =
            soxr_process(converter, fileEnded ? nullptr : mono.data(), in, nullptr,
                         converted.data(), converted.size(), &done);
        if (failed) {
            error = std::string("cannot convert its rate (libsoxr: ") + failed + ")";
            return false;
        }
        convertedAt = 0;
        convertedCount = done;
        if (fileEnded && done == 0)
            converterDrained = true;
    }
    return true;
}

} // namespace cli
