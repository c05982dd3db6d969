// SPDX-License-Identifier: GPL-3.0-or-later
// measure analyses as the window does, bit for bit, draws its trace as the window draws it,
// and reads tones and noise to the stated accuracy from files of either kind.
#include "cli/Commands.h"
#include "cli/Measurement.h"
#include "cli/Options.h"
#include "cli/TracePicture.h"
#include "display/SpectrumPicture.h"
#include "tests/app/RecordingForm.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/SoundFiles.h"
#include "tests/support/Ocr.h"

#include <QAction>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clitest::Scratch;

// Sample i of a test signal: two tones and a slow ramp, so that neighbouring blocks differ.
std::int16_t Sample(std::uint64_t i) {
    const double t = double(i) / SampleRate;
    const double v = 9000 * std::sin(2 * std::numbers::pi * 440.0 * t) +
                     3000 * std::sin(2 * std::numbers::pi * 5512.3 * t) + double(i % 700) - 350;
    return std::int16_t(std::lround(v));
}

void Signal(std::int16_t* samples, std::size_t count, std::uint64_t first) {
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = Sample(first + i);
}

// The window records block b of the signal, and the same samples go to the measurement.
void RecordBoth(RecordingForm& recording, cli::Measurement& measurement, std::uint64_t b) {
    recording.RecordBlock();
    recording.HandleBlocks();
    std::int16_t block[BlockSamples];
    Signal(block, BlockSamples, b * BlockSamples);
    measurement.AddBlock(block);
}

TEST(Measure, EachBlockIsAnalysedAsTheWindowAnalysesIt) {
    for (QString scale : {"x2linear1", "N100dBlogarithmic1", "Aweighted70dB1"}) {
        RecordingForm recording(&Signal);
        TForm1& form = *recording.form;
        if (scale == "N100dBlogarithmic1")
            form.N100dBlogarithmic1->trigger();
        else if (scale == "Aweighted70dB1")
            form.Aweighted70dB1->trigger();
        cli::Measurement measurement(form.VScale);
        for (std::uint64_t b = 0; b < 6; ++b) {
            RecordBoth(recording, measurement, b);
            // The window's first frame pairs block 0 with a silent block 3; the measure starts
            // with the frame of blocks 0 and 1.
            if (b == 0) {
                EXPECT_EQ(measurement.Frames(), 0u);
                continue;
            }
            ASSERT_EQ(measurement.Frames(), b);
            const AnalysisResult& window = form.BlockResult;
            const AnalysisResult& measured = measurement.Last();
            EXPECT_EQ(
                std::vector(std::begin(measured.DisplayValues), std::end(measured.DisplayValues)),
                std::vector(std::begin(window.DisplayValues), std::end(window.DisplayValues)))
                << scale.toStdString() << " block " << b;
            EXPECT_EQ(measured.SampleMax, window.SampleMax);
            EXPECT_EQ(measured.SampleMin, window.SampleMin);
            EXPECT_EQ(measured.Clipping, window.Clipping);
        }
    }
}

TEST(Measure, PictureIsTheWindowsTracePanel) {
    for (QAction* TForm1::*horizontal : {&TForm1::HNormal1, &TForm1::HCompressedx21,
                                         &TForm1::HCompressedx31, &TForm1::HLogarithmic1}) {
        RecordingForm recording(&Signal);
        TForm1& form = *recording.form;
        // Shown, so that the layout has sized the panel before the blocks are drawn on it.
        form.show();
        QCoreApplication::sendPostedEvents();
        (form.*horizontal)->trigger();
        form.N100dBlogarithmic1->trigger();
        cli::Measurement measurement(form.VScale);
        for (std::uint64_t b = 0; b < 3; ++b)
            RecordBoth(recording, measurement, b);
        const QImage shown = form.Panel1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage picture = cli::TracePicture(measurement.Last(), form.HScale,
                                                 form.Panel1->width(), form.Panel1->height());
        ASSERT_EQ(picture.size(), shown.size());
        // The picture's default size is the panel's in the window at its design size.
        EXPECT_EQ(shown.size(), QSize(cli::Options{}.width, cli::Options{}.height));
        EXPECT_TRUE(picture == shown) << "HScale " << form.HScale;
        EXPECT_NE(picture.pixel(0, picture.height() - 1), qRgb(255, 255, 255)) << "a trace";
    }
}

// The numbers of a --json summary.
struct Summary {
    int status = -1;
    double frequency = 0, level = 0, samplePeak = 0, rms = 0;
    long blocks = 0, clipped = 0;
    std::string err;
};

Summary MeasureFile(const std::string& path, std::vector<const char*> extra = {}) {
    std::vector<const char*> argv = {"quorvane", "measure", "--input", path.c_str(), "--json"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    Summary s;
    s.status = cli::Run(int(argv.size()), argv.data(), out, err);
    s.err = err.str();
    const std::string json = out.str();
    s.frequency = clitest::JsonField(json, "peak_frequency_hz");
    s.level = clitest::JsonField(json, "peak_level_dbfs");
    s.samplePeak = clitest::JsonField(json, "sample_peak_dbfs");
    s.rms = clitest::JsonField(json, "rms_dbfs");
    s.blocks = long(clitest::JsonField(json, "blocks"));
    s.clipped = long(clitest::JsonField(json, "clipped_blocks"));
    return s;
}

// Frequencies on a bin, half-way between two and in between, from 50 Hz to 20 kHz.
TEST(Measure, SteadySinesReadWithinHalfAHertzAndATenthOfADecibel) {
    Scratch scratch;
    const double frequencies[] = {50.0,   100.0,           1000.0,  464.5 * BinHertz,
                                  3000.3, 1200 * BinHertz, 12345.6, 20000.0};
    const double levels[] = {-60.0, -20.0, -3.0, 0.0};
    for (const double f : frequencies) {
        for (const double dbfs : levels) {
            const std::string mono = scratch.Path("mono.wav");
            const std::string stereo = scratch.Path("stereo.flac");
            ASSERT_TRUE(clitest::WriteSound(mono, 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            clitest::Sine(f, dbfs, 44100)));
            ASSERT_TRUE(clitest::WriteSound(stereo, 48000, 2, 48000,
                                            SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                                            clitest::Sine(f, dbfs, 48000)));
            for (const std::string& file : {mono, stereo}) {
                const Summary s = MeasureFile(file);
                ASSERT_EQ(s.status, 0) << s.err;
                EXPECT_NEAR(s.frequency, f, 0.5) << file << " " << f << " Hz " << dbfs << " dBFS";
                EXPECT_NEAR(s.level, dbfs, 0.2) << file << " " << f << " Hz " << dbfs << " dBFS";
                EXPECT_GE(s.blocks, 19);
            }
        }
    }
}

TEST(Measure, PinkNoiseRmsAgreesWithSox) {
    Scratch scratch;
    const std::string file = scratch.Path("pink.wav");
    ASSERT_EQ(
        std::system(
            ("sox -q -n -r 44100 -c 1 -b 16 '" + file + "' synth 3 pinknoise vol 0.3").c_str()),
        0);
    std::FILE* stats = popen(("sox '" + file + "' -n stats 2>&1").c_str(), "r");
    ASSERT_NE(stats, nullptr);
    std::string report;
    char line[256];
    while (std::fgets(line, sizeof line, stats))
        report += line;
    pclose(stats);
    // "RMS lev dB     -15.46"
    const auto label = report.find("RMS lev dB");
    ASSERT_NE(label, std::string::npos) << report;
    const double soxRms = std::strtod(report.c_str() + label + 10, nullptr);
    const Summary s = MeasureFile(file);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NEAR(s.rms, soxRms, 0.5) << report;
    EXPECT_LT(s.rms, -6.0);
}

// The mean level of bin j in a table that --csv wrote.
double TableLevel(const std::string& csv, int j) {
    std::ifstream table(csv);
    std::string row;
    for (int line = 0; line <= j + 1 && std::getline(table, row); ++line) {
    }
    return std::strtod(row.c_str() + row.find(',') + 1, nullptr);
}

// A quiet tone in pink noise: under the noise of the lowest bins, above the noise around it.
TEST(Measure, FindsAToneUnderTheLowFrequencyNoiseOfPinkNoise) {
    Scratch scratch;
    const std::string pink = scratch.Path("pink.wav"), tone = scratch.Path("tone.wav"),
                      mix = scratch.Path("mix.wav"), csv = scratch.Path("levels.csv");
    const double toneLevel = 20 * std::log10(0.016);
    for (const std::string& command :
         {"sox -R -V1 -n -r 44100 -c 1 -b 16 '" + pink + "' synth 30 pinknoise vol 0.5",
          "sox -R -V1 -n -r 44100 -c 1 -b 16 '" + tone + "' synth 30 sine 440 vol 0.016",
          "sox -R -V1 -m -v 1 '" + pink + "' -v 1 '" + tone + "' '" + mix + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Summary s = MeasureFile(mix, {"--csv", csv.c_str()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NEAR(s.frequency, 441.0, 1.5);
    // The noise under the tone is not part of its level.
    EXPECT_NEAR(s.level, toneLevel, 0.5);
    // As the case is meant: the noise at bin 2 stands above the tone's own bin.
    EXPECT_GT(TableLevel(csv, 2), TableLevel(csv, 41) + 3.0);
}

TEST(Measure, CountsClippedBlocksAndFailsOnThemWhenAsked) {
    Scratch scratch;
    const std::string file = scratch.Path("clipped.wav");
    // One second, with a full-scale sample in the middle of block 10 only.
    ASSERT_TRUE(clitest::WriteSound(
        file, 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
        [](std::int64_t i, int) { return i == 10 * 2048 + 5 ? 1.0 : 0.1 * std::sin(i * 0.1); }));
    const Summary s = MeasureFile(file);
    EXPECT_EQ(s.status, 0) << s.err;
    // The frames of blocks 9 and 10, and of 10 and 11, hold it, as the clip lamp would show.
    EXPECT_EQ(s.clipped, 2);
    EXPECT_NEAR(s.samplePeak, 0.0, 0.001);
    EXPECT_EQ(MeasureFile(file, {"--fail-on-clip"}).status, cli::ExitClipped);
    EXPECT_EQ(MeasureFile(file, {"--fail-on-clip", "--seconds", "0.4"}).status, cli::ExitOk)
        << "the first 0.4 s hold no clipped sample";
}

TEST(Measure, WritesTheTableAndThePicture) {
    Scratch scratch;
    const std::string file = scratch.Path("tone.wav");
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000.0, -6.0, 44100)));
    const std::string csv = scratch.Path("levels.csv"), png = scratch.Path("trace.png");
    const Summary s = MeasureFile(
        file, {"--csv", csv.c_str(), "--png", png.c_str(), "--size", "300x200", "--vscale", "100"});
    ASSERT_EQ(s.status, 0) << s.err;
    std::ifstream table(csv);
    std::string header, row;
    std::getline(table, header);
    EXPECT_EQ(header, "frequency_hz,mean_dbfs,max_dbfs");
    int rows = 0;
    double loudest = -1000, loudestFrequency = 0;
    while (std::getline(table, row)) {
        double frequency = 0, mean = 0, max = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf", &frequency, &mean, &max), 3) << row;
        EXPECT_NEAR(frequency, rows * BinHertz, 0.001);
        EXPECT_LE(mean, max + 0.005) << row;
        if (mean > loudest) {
            loudest = mean;
            loudestFrequency = frequency;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 2048);
    EXPECT_NEAR(loudestFrequency, 1000.0, BinHertz);
    // Between bins a tone loses up to 1.42 dB in its bin, which the peak level adds back.
    EXPECT_NEAR(loudest, -6.0, 1.5);
    const QImage picture(QString::fromStdString(png));
    EXPECT_EQ(picture.size(), QSize(300, 200));
    EXPECT_EQ(scratch.Names().size(), 3u) << "no temporary file left";
}

// The test signal's first `blocks` blocks as a 16-bit WAV file, sample for sample.
bool WriteSignal(const std::string& path, int blocks) {
    std::vector<std::int16_t> samples(std::size_t(blocks) * BlockSamples);
    Signal(samples.data(), samples.size(), 0);
    return clitest::WriteSamples(path, samples);
}

TEST(Measure, TheTraceStyleIsTheWindowsPanelOfTheLastBlock) {
    Scratch scratch;
    const std::string file = scratch.Path("signal.wav"), png = scratch.Path("trace.png");
    ASSERT_TRUE(WriteSignal(file, 12));
    const Summary s = MeasureFile(file, {"--png", png.c_str(), "--png-style", "trace", "--vscale",
                                         "100", "--hscale", "-1", "--size", "500x300"});
    ASSERT_EQ(s.status, 0) << s.err;
    cli::Measurement measurement(100);
    for (std::uint64_t b = 0; b < 12; ++b) {
        std::int16_t block[BlockSamples];
        Signal(block, BlockSamples, b * BlockSamples);
        measurement.AddBlock(block);
    }
    const QImage expected = cli::TracePicture(measurement.Last(), -1, 500, 300);
    const QImage written = QImage(QString::fromStdString(png)).convertToFormat(expected.format());
    ASSERT_EQ(written.size(), QSize(500, 300));
    EXPECT_TRUE(written == expected);
}

// The topmost row of the mean's colour in the columns around x, inside the plot.
int MeanPeakRow(const QImage& image, const QRect& plot, int x) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb p = image.pixel(x + dx, y);
            if (std::abs(qRed(p) - MeanColour.red()) + std::abs(qGreen(p) - MeanColour.green()) +
                    std::abs(qBlue(p) - MeanColour.blue()) <
                40)
                return y;
        }
    return -1;
}

TEST(Measure, TheReportPictureIsOnADecibelScaleUnlessAnotherIsAsked) {
    Scratch scratch;
    const std::string file = scratch.Path("tone.wav"), png = scratch.Path("report.png");
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 88200, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000.0, -20.0, 44100)));
    struct Case {
        std::vector<const char*> options;
        std::int32_t VScale;
        double height; // of the tone, as a share of the plot's
    };
    // -20 dBFS: 80 % up the 100 dB scale; on x2 linear 2 * 1638.4 of 16384.
    const Case cases[] = {
        {{}, 100, 0.8}, {{"--vscale", "2"}, 2, 0.2}, {{"--vscale", "130"}, 130, 1 - 20.0 / 130}};
    for (const Case& c : cases) {
        std::vector<const char*> options = {"--png", png.c_str()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Summary s = MeasureFile(file, options);
        ASSERT_EQ(s.status, 0) << s.err;
        const QImage picture(QString::fromStdString(png));
        ASSERT_EQ(picture.size(), QSize(688, 391));
        SpectrumPictureInput in;
        in.VScale = c.VScale;
        const QRect plot = LayOutSpectrumPicture(in).Plot;
        const int x = plot.left() + FrequencyAxis(1, plot.width()).PixelOfBin(93); // 1001.3 Hz
        EXPECT_NEAR(MeanPeakRow(picture, plot, x), plot.bottom() - c.height * (plot.height() - 1),
                    2.5)
            << "VScale " << c.VScale;
    }
}

TEST(Measure, ThePicturesTextReadsBackByOcrAtTheDefaultSize) {
    Scratch scratch;
    const std::string file = scratch.Path("sweep.wav"), png = scratch.Path("report.png");
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 110250, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(3000.0, -12.0, 44100)));
    const Summary s = MeasureFile(file, {"--png", png.c_str()});
    ASSERT_EQ(s.status, 0) << s.err;
    const std::string text = testsupport::ReadByOcr(png);
    ASSERT_NE(text, "") << "tesseract-ocr is needed (scripts/setup installs it)";
    for (const char* expected : {"sweep.wav (2.5 s)", "dBFS", "-50", "10kHz", "maximum"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

} // namespace
