// SPDX-License-Identifier: GPL-3.0-or-later
// A file's levels are its own samples' at their own depth and rate, as sox's stats say them;
// samples that are no number are counted, not taken for silence; --start and --seconds choose
// what is read; a WAV that sox streamed to a pipe is read whole; and a file that shrinks while
// it is read says so.
#include "cli/AudioFile.h"
#include "cli/Commands.h"
#include "format/AudioFormat.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/RunCli.h"
#include "tests/cli/SoundFiles.h"
#include "tests/cli/SoxStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using clitest::Scratch;
using Value = std::function<double(std::int64_t, int)>;

// Exit status, standard output and standard error of one run of the CLI; for MeasureJson runs,
// json is the standard output.
struct Measured {
    int status = -1;
    std::string json;
    std::string err;
};

// The vector is taken by value, so prepending "measure --json" leaves the caller's list alone;
// callers pass only the range options and the file.
Measured MeasureJson(std::vector<std::string> args) {
    args.insert(args.begin(), {"measure", "--json"});
    const clitest::CliRan ran = clitest::RunCli(args);
    return {ran.status, ran.out, ran.err};
}

// The amplitude comes from dBFS as 10^(dBFS/20), so -6 dBFS gives about 0.501 of full scale. The
// channel argument is ignored, so every channel gets the same sample, and offset is added as a
// constant DC level.
Value Tone(double frequency, double dbfs, int rate, double offset = 0) {
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    return [=](std::int64_t i, int) {
        return offset + amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate);
    };
}

// format holds libsndfile's major type ORed with its subtype. value gives each sample from its
// frame index and channel.
struct LevelsCase {
    const char* name;
    int rate;
    int channels;
    int format;
    Value value;
};

// A level from our JSON (null: NaN) against sox's (-inf for silence).
void ExpectSameLevel(double ours, double sox, const std::string& what) {
    // The JSON writes null where a level is silence, and that null is read here as NaN; sox prints
    // -inf in the same place.
    if (std::isinf(sox)) {
        EXPECT_TRUE(std::isnan(ours)) << what << ": sox says -inf, so null";
        return;
    }
    // Both are printed to two decimals.
    EXPECT_NEAR(ours, sox, 0.0100001) << what;
}

TEST(FileLevels, AreTheFilesOwnSamplesAsSoxStatsSaysThem) {
    // This tone is shared by the first and third cases, both at 44.1 kHz.
    const Value tone = Tone(1000, -6, 44100);
    const LevelsCase cases[] = {
        {"stereo, one channel inverted", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         [tone](std::int64_t i, int c) { return c == 0 ? tone(i, c) : -tone(i, c); }},
        {"24-bit sine at -100 dBFS", 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         Tone(997, -100, 48000)},
        {"sound on one channel only", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         [tone](std::int64_t i, int c) { return c == 0 ? tone(i, c) : 0.0; }},
        {"8 kHz with an offset", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         Tone(1000, -3, 8000, 0.01)},
        {"three channels of floats at 96 kHz, each its own level and offset", 96000, 3,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         [](std::int64_t i, int c) {
             // Channel c gets 440·(c+1) Hz at -3-10c dBFS with offset 0.001·(c-1). So channel 0 is
             // 440 Hz at -3 dBFS with -0.001, channel 1 is 880 Hz at -13 dBFS with none, and
             // channel 2 is 1320 Hz at -23 dBFS with +0.001.
             return Tone(440.0 * (c + 1), -3.0 - 10 * c, 96000, 0.001 * (c - 1))(i, c);
         }},
    };
    // One folder serves every case. The same name, f.wav or f.flac, is written again for each case
    // of its kind.
    Scratch scratch;
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            scratch.Path((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "f.flac" : "f.wav");
        // The frame count equals the rate, so every file lasts exactly one second.
        ASSERT_TRUE(clitest::WriteSound(file, c.rate, c.channels, c.rate, c.format, c.value));
        const Measured m = MeasureJson({file});
        ASSERT_EQ(m.status, cli::ExitOk) << m.err;
        const clitest::SoxStats sox = clitest::RunSoxStats(file);
        std::vector<double> soxPeak = sox.rows.at("Pk lev dB"), soxRms = sox.rows.at("RMS lev dB"),
                            soxDc = sox.rows.at("DC offset");
        // sox prints a single column for a mono file. For more channels it prints an overall
        // column and then one per channel, so a stereo file gives 3.
        ASSERT_EQ(soxPeak.size(), c.channels == 1 ? 1u : 1u + c.channels) << sox.report;
        if (c.channels == 1) { // sox gives a one-channel file one column, ours both
            soxPeak.push_back(soxPeak[0]);
            soxRms.push_back(soxRms[0]);
            soxDc.push_back(soxDc[0]);
        }
        const auto peaks = clitest::JsonFields(m.json, "sample_peak_dbfs");
        const auto rms = clitest::JsonFields(m.json, "rms_dbfs");
        const auto dc = clitest::JsonFields(m.json, "dc_offset");
        // Peak and RMS carry an overall value ahead of the per-channel ones. The DC offset has
        // only per-channel values, which is why dc is indexed with k-1 and the overall sox column
        // is never compared.
        ASSERT_EQ(peaks.size(), 1u + c.channels) << m.json;
        ASSERT_EQ(dc.size(), std::size_t(c.channels)) << m.json;
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            // Column 0 is the overall level and column k is channel k, counted from 1.
            const std::string column = k == 0 ? "overall" : "channel " + std::to_string(k);
            ExpectSameLevel(peaks[k], soxPeak[k], "peak, " + column + "\n" + sox.report);
            ExpectSameLevel(rms[k], soxRms[k], "RMS, " + column + "\n" + sox.report);
            if (k > 0) {
                // The DC offset is a plain fraction, not a level in dB, so it gets its own
                // absolute tolerance instead of the two-decimal one.
                EXPECT_NEAR(dc[k - 1], soxDc[k], 1.5e-6) << column << "\n" << sox.report;
            }
        }
    }
}

TEST(FileLevels, SamplesThatAreNoNumberAreCountedAndTheResultIsNotComplete) {
    Scratch scratch;
    const std::string file = scratch.Path("nan.wav");
    const Value tone = Tone(1000, -6, 44100);
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                    [&](std::int64_t i, int c) {
                                        // Channel 1 holds NaN at frames 17, 5017, …, 40017, which
                                        // is 9 frames inside 44100; 45017 lies past the end.
                                        if (i % 5000 == 17 && c == 1)
                                            return std::nan("");
                                        // This single infinity on channel 0 is counted as no
                                        // number too, which brings the total to 9 + 1 = 10.
                                        if (i == 30000 && c == 0)
                                            return std::numeric_limits<double>::infinity();
                                        return tone(i, c);
                                    }));
    const Measured m = MeasureJson({file});
    // The run fails even though levels are still reported.
    EXPECT_EQ(m.status, cli::ExitFailed);
    EXPECT_EQ(clitest::JsonField(m.json, "nan_samples"), 9 + 1) << m.json;
    EXPECT_NE(m.json.find("\"complete\": false"), std::string::npos) << m.json;
    EXPECT_NE(clitest::JsonText(m.json, "message").find("10 samples hold no number"),
              std::string::npos)
        << m.json;
    EXPECT_NE(m.err.find("nan.wav: 10 samples hold no number"), std::string::npos) << m.err;
    // The rest is measured as it is: the tone's levels, and its frequency.
    EXPECT_NEAR(clitest::JsonField(m.json, "sample_peak_dbfs"), -6.0, 0.01) << m.json;
    // For a sine, RMS is the peak less 10·log10(2) ≈ 3.01 dB, so -6 dBFS peak gives about -9.01
    // dBFS RMS.
    EXPECT_NEAR(clitest::JsonField(m.json, "rms_dbfs"), -6.0 - 10 * std::log10(2.0), 0.01)
        << m.json;
    EXPECT_NEAR(clitest::JsonField(m.json, "peak_frequency_hz"), 1000.0, 0.5) << m.json;
}

// Two seconds: 440 Hz at -6 dBFS, then 3 kHz at -20 dBFS.
Value TwoTones(int rate) {
    // Frames before the first second (i < rate) are 440 Hz at -6 dBFS. From there on they are 3
    // kHz at -20 dBFS.
    return [rate](std::int64_t i, int c) {
        return i < rate ? Tone(440, -6, rate)(i, c) : Tone(3000, -20, rate)(i, c);
    };
}

// Each case holds the range options and what the chosen stretch should give: its strongest
// frequency, its sample peak in dBFS and its length in seconds.
struct RangeCase {
    std::vector<std::string> range;
    double frequency;
    double samplePeak;
    double seconds;
};

TEST(FileRange, StartAndSecondsChooseWhatIsMeasured) {
    Scratch scratch;
    const std::string wav = scratch.Path("two.wav"), flac = scratch.Path("two.flac");
    ASSERT_TRUE(clitest::WriteSound(wav, 44100, 1, 2 * 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    TwoTones(44100)));
    // Converted from 48 kHz, and read from a file that seeks only by decoding.
    ASSERT_TRUE(clitest::WriteSound(flac, 48000, 2, 2 * 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                                    TwoTones(48000)));
    // "--start 1" leaves the whole second tone. Start 0.25 with 0.5 s ends at 0.75 s, inside the
    // first tone. "--start 1.5" leaves 0.5 s of the second tone.
    const RangeCase cases[] = {
        {{"--start", "1"}, 3000, -20, 1.0},
        {{"--start", "0.25", "--seconds", "0.5"}, 440, -6, 0.5},
        {{"--start", "0", "--seconds", "0.75"}, 440, -6, 0.75},
        {{"--start", "1.5"}, 3000, -20, 0.5},
    };
    for (const std::string& file : {wav, flac}) {
        for (const RangeCase& c : cases) {
            std::vector<std::string> args = c.range;
            args.push_back(file);
            const Measured m = MeasureJson(args);
            // Only the first option and its value go into the label, which is enough to tell the
            // cases apart.
            const std::string what = file + " " + c.range[0] + " " + c.range[1];
            ASSERT_EQ(m.status, cli::ExitOk) << what << m.err;
            EXPECT_NEAR(clitest::JsonField(m.json, "peak_frequency_hz"), c.frequency, 0.5) << what;
            EXPECT_NEAR(clitest::JsonField(m.json, "sample_peak_dbfs"), c.samplePeak, 0.02) << what;
            // A tolerance of 0.0015 s is about 66 samples at 44.1 kHz.
            EXPECT_NEAR(clitest::JsonField(m.json, "seconds"), c.seconds, 0.0015) << what;
        }
        // A start equal to the two-second length leaves nothing to read, so it counts as past the
        // end.
        const Measured past = MeasureJson({"--start", "2", file});
        EXPECT_EQ(past.status, cli::ExitFailed);
        EXPECT_NE(past.err.find("--start is past its end: it lasts 2.000 s"), std::string::npos)
            << past.err;
    }
}

// sox cannot go back to the header of a WAV it writes to a pipe, and leaves a data length of
// 0x7ffff000 bytes, rounded down to whole frames.
TEST(FileRange, AWavThatSoxWroteToAPipeIsReadWhole) {
    const char* formats[] = {"-b 16 -c 2", "-b 24 -c 3", "-e floating-point -b 32 -c 1",
                             "-b 8 -c 1 -r 8000"};
    Scratch scratch;
    for (const char* format : formats) {
        const std::string file = scratch.Path("piped.wav");
        // -V1 limits sox to reporting failures. Piping through cat makes sox write to a pipe, so
        // the header keeps its placeholder length.
        ASSERT_EQ(std::system(("sox -V1 -n -r 44100 " + std::string(format) +
                               " -t wav - synth 1.5 sine 440 | cat > '" + file + "'")
                                  .c_str()),
                  0);
        const Measured m = MeasureJson({file});
        EXPECT_EQ(m.status, cli::ExitOk) << format << ": " << m.err;
        // The length comes from the audio actually present, 1.5 s, not from the placeholder in the
        // header.
        EXPECT_NEAR(clitest::JsonField(m.json, "seconds"), 1.5, 0.001) << format;
        EXPECT_NEAR(clitest::JsonField(m.json, "peak_frequency_hz"), 440, 0.5) << format;
    }
    // A length that is no such placeholder still says the file was cut short.
    const std::string cut = scratch.Path("cut.wav");
    ASSERT_TRUE(clitest::WriteSound(cut, 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    Tone(440, -6, 44100)));
    // The file holds a 44-byte header claiming 44100 two-byte frames. At 40000 bytes it keeps
    // fewer than 20000 of them, and the run must fail.
    std::filesystem::resize_file(cut, 40000);
    EXPECT_EQ(MeasureJson({cut}).status, cli::ExitFailed);
}

TEST(FileRange, AFileThatShrinksWhileItIsReadSaysSo) {
    Scratch scratch;
    const std::string file = scratch.Path("long.wav");
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 10 * 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    Tone(440, -6, 44100)));
    for (const bool cut : {false, true}) {
        cli::AudioFile audio;
        std::string error;
        // Each pass opens the file again, and the cut pass shrinks the copy on disk while it is
        // open.
        ASSERT_TRUE(audio.Open(file, {}, error)) << error;
        std::int16_t block[BlockSamples];
        std::size_t got = 0, total = 0;
        // One block is read before the cut, so reading is already under way when the file shrinks;
        // that block is not added to total.
        ASSERT_TRUE(audio.Read(block, BlockSamples, got, error));
        if (cut)
            std::filesystem::resize_file(file, 44 + 2 * 44100);
        do {
            ASSERT_TRUE(audio.Read(block, BlockSamples, got, error)) << error;
            total += got;
        } while (got == BlockSamples);
        EXPECT_EQ(audio.Shrank(), cut);
        // The bound is strict in both passes because the first block is left out of total: uncut,
        // 441000 less one block.
        EXPECT_LT(total, cut ? std::size_t(2 * 44100) : std::size_t(10 * 44100));
    }
}

} // namespace

namespace {

// Every sample of a file as the analysis takes it.
std::vector<std::int16_t> ReadAll(const std::string& file, const cli::FileRange& range = {}) {
    cli::AudioFile audio;
    std::string error;
    std::vector<std::int16_t> samples;
    if (!audio.Open(file, range, error)) {
        ADD_FAILURE() << error;
        return samples;
    }
    std::int16_t block[BlockSamples];
    // got starts at BlockSamples so the loop runs at least once. It stops after a short block. On
    // an error, what was read so far is returned after the failure is recorded.
    for (std::size_t got = BlockSamples; got == BlockSamples;) {
        if (!audio.Read(block, BlockSamples, got, error)) {
            ADD_FAILURE() << error;
            break;
        }
        samples.insert(samples.end(), block, block + got);
    }
    return samples;
}

// Float samples become 16-bit ones as a live source's channels are averaged: halves away from
// zero, and what lies beyond 16 bits at its end of the range.
TEST(AudioFile, SamplesRoundHalvesAwayFromZeroAndStopAtFullScale) {
    // units is the sample in steps of 1/32768 of full scale, and sample is the 16-bit value it
    // must become.
    const struct {
        double units; // of 1/32768
        std::int16_t sample;
    } cases[] = {
        {0.5, 1},       {-0.5, -1},         {1.5, 2},           {-1.5, -2},       {2.5, 3},
        {-2.5, -3},     {0.49999997, 0},    {-0.49999997, 0},   {1e-30, 0},       {-1e-30, 0},
        {100.25, 100},  {-100.75, -101},    {32766.5, 32767},   {32767.4, 32767}, {32767.5, 32767},
        {40000, 32767}, {-32767.5, -32768}, {-32768.5, -32768}, {-40000, -32768}, {1e30, 32767},
    };
    Scratch scratch;
    const std::string file = scratch.Path("float.wav");
    const std::size_t count = std::size(cases);
    ASSERT_TRUE(
        clitest::WriteSound(file, 44100, 1, std::int64_t(count), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                            [&](std::int64_t i, int) { return float(cases[i].units) / 32768.0; }));
    const std::vector<std::int16_t> samples = ReadAll(file);
    ASSERT_EQ(samples.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(samples[i], cases[i].sample) << cases[i].units;
}

// The analysis takes the average of every channel, not the first alone nor their sum.
TEST(AudioFile, SamplesAreTheAverageOfEveryChannel) {
    // Every channel holds a constant, and sample is the one value expected for every frame.
    const struct {
        int channels;
        double units[3]; // of 1/32768, each channel's constant value
        std::int16_t sample;
    } cases[] = {
        {2, {0, -8000}, -4000},
        {3, {0, 9000, 300}, 3100},
        {3, {-600, 0, 0}, -200},
    };
    Scratch scratch;
    for (const auto& c : cases) {
        const std::string file = scratch.Path("channels.wav");
        // The value ignores the frame index, so all 3000 frames are the same.
        ASSERT_TRUE(clitest::WriteSound(
            file, 44100, c.channels, 3000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
            [&](std::int64_t, int channel) { return c.units[channel] / 32768.0; }));
        const std::vector<std::int16_t> samples = ReadAll(file);
        ASSERT_EQ(samples.size(), 3000u);
        // Both the first and the last frame are checked, so the averaging must hold from start to
        // end.
        EXPECT_EQ(samples.front(), c.sample) << c.channels << " channels";
        EXPECT_EQ(samples.back(), c.sample) << c.channels << " channels";
    }
}

// What the header says is to be read, at 44,100 Hz, is what Read gives, to a sample where the
// rate is converted.
TEST(AudioFile, SamplesToReadAreWhatReadGives) {
    const struct {
        int rate;
        std::int64_t frames;
        cli::FileRange range;
    } cases[] = {
        {44100, 100000, {}},
        {44100, 100000, {0.5, 1.0}},
        {44100, 5000, {0, 3.0}},
        {48000, 96001, {}},
        {48000, 96001, {0.25, 0.5}},
        {22050, 44101, {}},
        {96000, 200003, {1.0, {}}},
        {8000, 12345, {}},
        {11025, 30000, {0.1, 1.3}},
        {192000, 400001, {}},
        {1000, 3001, {}},
    };
    Scratch scratch;
    for (const auto& c : cases) {
        const std::string file = scratch.Path("rate.wav");
        ASSERT_TRUE(clitest::WriteSound(file, c.rate, 1, c.frames, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        Tone(440, -6, c.rate)));
        cli::AudioFile audio;
        std::string error;
        ASSERT_TRUE(audio.Open(file, c.range, error)) << error;
        // Samples() is asked right after Open. The actual count comes from a second, separate open
        // of the same file and range.
        const double told = double(audio.Samples());
        const double read = double(ReadAll(file, c.range).size());
        // With no conversion at 44.1 kHz the two counts must match exactly; any other rate may
        // differ by one sample.
        EXPECT_NEAR(told, read, c.rate == 44100 ? 0 : 1)
            << c.rate << " Hz, " << c.frames << " frames from " << c.range.StartSeconds;
    }
}

} // namespace
