// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AudioFile.h"

#include "cli/OutputText.h"
#include "format/AudioFormat.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace cli {
namespace {

// Frames read at a time, and at most this many values of all channels together, so that a
// header with many channels cannot ask for much memory.
constexpr std::size_t ChunkFrames = 4096;
constexpr std::size_t ChunkValues = 65536;
// Held while a file is opened and its converter made, which several workers may do at once.
std::mutex OpeningFiles;
// Room for what the converter gives beyond its share of a chunk's input.
constexpr std::size_t ConverterSlack = 64;

// sox, writing a WAV to a pipe, cannot go back to its header and gives the data a length of
// 0x7ffff000 bytes, less what makes it whole frames.
constexpr unsigned long long StreamedLengthOfSox = 0x7ffff000;

// The length the data chunk declares beside the one found, and its block align, from
// libsndfile's log; both 0 where the log does not say.
struct DataChunk {
    unsigned long long declared = 0;
    bool cutShort = false;
    unsigned long long blockAlign = 0;
};

DataChunk ReadDataChunk(SNDFILE* file) {
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    DataChunk chunk;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const unsigned long long value = std::strtoull(line.c_str() + colon + 1, nullptr, 0);
        if (line.find("Block Align") != std::string::npos)
            chunk.blockAlign = value;
        if (line.starts_with("data") && line.find("(should be") != std::string::npos) {
            chunk.declared = value;
            chunk.cutShort = true;
        }
    }
    return chunk;
}

// A file shorter than its header says: libsndfile reads what there is, and notes the length
// it expected beside the one it found. Writers that stream leave a length of 0, all ones, or
// sox's, which is no sign of loss.
bool DataChunkCutShort(SNDFILE* file) {
    const DataChunk chunk = ReadDataChunk(file);
    if (!chunk.cutShort || chunk.declared == 0 || chunk.declared == 0xFFFFFFFFull)
        return false;
    const unsigned long long sox =
        chunk.blockAlign ? StreamedLengthOfSox - StreamedLengthOfSox % chunk.blockAlign
                         : StreamedLengthOfSox;
    return chunk.declared != sox;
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

std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

std::int16_t ToSample(float v) {
    if (!(v == v))
        return 0;
    // Halves away from zero, as the channels of a live source are averaged: half of the sign
    // added and the sum cut toward zero. The sum is exact in double for any float, and this
    // is a few instructions where round() is a call for every sample of a file.
    const double x = std::clamp(double(v), -32768.0, 32767.0);
    return std::int16_t(std::int32_t(x + std::copysign(0.5, x)));
}

} // namespace

AudioFile::AudioFile() = default;

AudioFile::~AudioFile() {
    if (converter)
        soxr_delete(converter);
    if (file)
        sf_close(file);
}

namespace {

// Why the header cannot be read as it stands; nothing where it can.
std::string HeaderError(SNDFILE* file, const SF_INFO& info) {
    if (info.samplerate <= 0 || info.channels <= 0)
        return "its header gives no sample rate or no channels";
    if (info.samplerate < AudioFile::MinRate)
        return "its header gives a rate of " + std::to_string(info.samplerate) +
               " Hz; measure reads rates from 1,000 Hz up";
    if (DataChunkCutShort(file))
        return "it is truncated: it holds less audio than its header says";
    if (info.frames <= 0)
        return "it holds no audio";
    return {};
}

} // namespace

bool AudioFile::Open(const std::string& name, const FileRange& range, std::string& error) {
    SF_INFO info{};
    path = name;
    {
        // libsndfile keeps the error of a failed open in a variable of its own, one for all
        // threads: files opened at once on other workers must not change it before it is read.
        const std::lock_guard<std::mutex> hold(OpeningFiles);
        file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) {
            error = OpenError(path);
            return false;
        }
    }
    bytesHeld = FileSize(path);
    if (error = HeaderError(file, info); !error.empty())
        return false;
    rate = info.samplerate;
    channels = info.channels;
    framesHeld = info.frames;
    firstFrame = std::llround(std::min(range.StartSeconds * rate, 9e18));
    if (firstFrame > 0 && firstFrame >= framesHeld) {
        error =
            "--start is past its end: it lasts " + Decimals(double(framesHeld) / rate, 3) + " s";
        return false;
    }
    framesLeft = range.Seconds ? std::llround(*range.Seconds * rate)
                               : std::numeric_limits<std::int64_t>::max();
    levels.Reset(channels);
    chunkFrames = std::clamp<std::size_t>(ChunkValues / std::size_t(channels), 1, ChunkFrames);
    if (rate < SampleRate) // a chunk's input gives no more than a chunk of output
        chunkFrames = std::max<std::size_t>(1, chunkFrames * std::size_t(rate) / SampleRate);
    interleaved.resize(chunkFrames * std::size_t(channels));
    mono.resize(chunkFrames);
    if (rate != SampleRate && !MakeConverter(error))
        return false;
    return Seek(firstFrame, error);
}

std::uint64_t AudioFile::Samples() const {
    const std::int64_t frames =
        std::min(framesLeft, std::max<std::int64_t>(0, framesHeld - firstFrame));
    if (rate == SampleRate || rate <= 0)
        return std::uint64_t(frames);
    return std::uint64_t(std::llround(double(frames) * SampleRate / rate));
}

bool AudioFile::MakeConverter(std::string& error) {
    // High quality: flat to 20 kHz within a hundredth of a dB, at a few thousand times real time
    // on one core.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t failed = nullptr;
    {
        const std::lock_guard<std::mutex> hold(OpeningFiles);
        converter = soxr_create(double(rate), SampleRate, 1, &failed, &io, &quality, &runtime);
    }
    if (!converter) {
        error = std::string("cannot convert its rate of ") + std::to_string(rate) +
                " Hz (libsoxr: " + (failed ? failed : "unknown") + ")";
        return false;
    }
    converted.resize(std::size_t(std::ceil(double(chunkFrames) * SampleRate / rate)) +
                     ConverterSlack);
    return true;
}

bool AudioFile::Seek(std::int64_t frame, std::string& error) {
    if (frame == 0 || sf_seek(file, frame, SEEK_SET) == frame)
        return true;
    // Where the file cannot seek, what comes before is read and passed over.
    while (frame > 0) {
        const sf_count_t n = sf_readf_float(file, interleaved.data(),
                                            std::min<sf_count_t>(frame, sf_count_t(chunkFrames)));
        if (n <= 0) {
            error = sf_error(file) != SF_ERR_NO_ERROR
                        ? std::string("cannot read it (libsndfile: ") + sf_strerror(file) + ")"
                        : "--start is past its end";
            return false;
        }
        frame -= n;
    }
    return true;
}

void AudioFile::NoteEnd() {
    fileEnded = true;
    // A file shorter now than when it was opened, and short of what it then held.
    shrank = framesLeft > 0 && firstFrame + framesRead < framesHeld && FileSize(path) < bytesHeld;
}

bool AudioFile::ReadMono(std::size_t frames, std::size_t& got, std::string& error) {
    got = 0;
    frames = std::size_t(std::min<std::int64_t>(std::int64_t(frames), framesLeft));
    if (frames == 0)
        return true;
    const sf_count_t n = sf_readf_float(file, interleaved.data(), sf_count_t(frames));
    if (n < 0 || (n == 0 && sf_error(file) != SF_ERR_NO_ERROR)) {
        error = std::string("cannot read it (libsndfile: ") + sf_strerror(file) + ")";
        return false;
    }
    got = std::size_t(n);
    framesRead += n;
    framesLeft -= n;
    levels.AddInterleaved(interleaved.data(), got);
    // libsndfile scales 16-bit samples by 1/32768 exactly, so a 16-bit file comes back as it is.
    // What is no number is silence here; the levels have counted it.
    const float scale = 32768.0f / float(channels);
    for (std::size_t f = 0; f < got; ++f) {
        const float* frame = &interleaved[f * std::size_t(channels)];
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += std::fabs(frame[c]) <= FLT_MAX ? frame[c] : 0.0f;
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
            if (!ReadMono(std::min(count - got, chunkFrames), n, error))
                return false;
            if (n == 0) {
                NoteEnd();
                break;
            }
            for (std::size_t i = 0; i < n; ++i)
                out[got + i] = ToSample(mono[i]);
            got += n;
            continue;
        }
        if (convertedAt < convertedCount) {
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
            if (!ReadMono(chunkFrames, in, error))
                return false;
            if (in == 0)
                NoteEnd();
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
