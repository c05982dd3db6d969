// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's memory in the window, recording from the simulated driver: the held line is the
// element-wise maximum of the blocks' spectra and shows where a tone was; the average is the
// power mean of the last blocks and follows a step; freeze keeps the trace while the rest goes
// on; the keys and the context menu that names them; the memory across scales, Stop, Start and
// another device; the reference to a file and back; the readout of every line; and with
// everything off the panel as DrawTrace paints it.
#include "tests/app/RecordingForm.h"

#include "app/SpectrogramWindow.h"
#include "app/TraceLegend.h"
#include "display/LevelMeter.h"
#include "display/Trace.h"
#include "display/TraceMemoryLines.h"
#include "dsp/SpectrumLevels.h"
#include "platform/vcl/Dialogs.h"
#include "tests/display/Pixels.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using mmsystem::simulated::Signal;

// Sample n of a signal, as the simulated device records it from the start.
using Samples = std::function<double(std::uint64_t n)>;

Signal Recorded(Samples samples) {
    return [samples](std::int16_t* out, std::size_t count, std::uint64_t first) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::int16_t(std::clamp(std::lround(samples(first + i)), -32768l, 32767l));
    };
}

double Tone(double hertz, double amplitude, std::uint64_t n) {
    return amplitude * std::sin(2 * std::numbers::pi * hertz * double(n) / SampleRate);
}

// The spectra of the frames the window analyses: frame k pairs block k with block k - 1, and
// the first with the silence the ring starts with.
class Frames {
public:
    explicit Frames(Signal signal) : signal(std::move(signal)) {
        FillWindow(Window);
        mapping->Prepare(2);
    }
    // Bin powers of frame k.
    std::vector<double> Powers(int k) {
        std::int16_t blocks[2][BlockSamples] = {};
        if (k > 0)
            signal(blocks[0], BlockSamples, std::uint64_t(k - 1) * BlockSamples);
        signal(blocks[1], BlockSamples, std::uint64_t(k) * BlockSamples);
        AnalyseBlock(blocks[0], blocks[1], Window, Fft, *mapping, *work, result);
        std::vector<double> power(BinCount);
        for (int j = 0; j < BinCount; ++j)
            power[std::size_t(j)] = BinPower(work->Spectrum[j]);
        return power;
    }

private:
    Signal signal;
    fft Fft{12};
    std::int32_t Window[FrameSamples];
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    std::unique_ptr<DisplayMapping> mapping = std::make_unique<DisplayMapping>();
    AnalysisResult result{};
};

// A mapping of its own for a scale: what the block pass gives a power under it.
std::unique_ptr<DisplayMapping> MappingFor(std::int32_t VScale) {
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(VScale);
    return mapping;
}

class TraceMemoryForm : public ::testing::Test {
protected:
    explicit TraceMemoryForm(Samples samples = [](std::uint64_t n) { return Tone(1000, 8000, n); })
        : signal(Recorded(samples)), recording(signal) {
        // Shown and active, for the window's keys to reach it.
        form.show();
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
    }
    void Blocks(int n) {
        for (int b = 0; b < n; ++b) {
            recording.RecordBlock();
            recording.HandleBlocks();
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(&form, key, modifiers);
    }

    Signal signal;
    RecordingForm recording;
    TForm1& form = *recording.form;
};

// A tone hopping among eight frequencies block by block, its level rising and falling.
double Hopping(std::uint64_t n) {
    const std::uint64_t block = n / BlockSamples;
    return Tone(600 + 450 * double(block % 8), 2000 + 1500 * double(block % 5), n);
}

class HoldAndAverage : public TraceMemoryForm {
protected:
    HoldAndAverage() : TraceMemoryForm(Hopping) {}
};

TEST_F(HoldAndAverage, HeldLineIsTheElementWiseMaximumOfTheBlocksFed) {
    Key(Qt::Key_H);
    ASSERT_TRUE(form.Memory.HoldOn());
    Frames frames(signal);
    std::vector<double> greatest(BinCount, 0.0);
    for (int k = 0; k < 12; ++k) {
        Blocks(1);
        const std::vector<double> power = frames.Powers(k);
        for (int j = 0; j < BinCount; ++j)
            greatest[std::size_t(j)] = std::max(greatest[std::size_t(j)], power[std::size_t(j)]);
    }
    double held[BinCount];
    ASSERT_TRUE(form.Memory.HoldPowers(held));
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(held[j], greatest[std::size_t(j)]) << "bin " << j;

    // On the panel, at the column of each frequency the tone hopped to, in the held line's
    // colour where the last block is far below it.
    const QImage& s = form.Panel1->Surface();
    const std::vector<double> last = frames.Powers(11);
    ASSERT_EQ(form.VScale, 2);
    const auto mapping = MappingFor(2);
    int shown = 0;
    for (int j = 50; j < 500; ++j) {
        const std::int32_t value = mapping->Value(j, greatest[std::size_t(j)]);
        const std::int32_t row = TraceRow(value, form.Panel1->height(), 32);
        // Where the last block's trace keeps well below, in the column and either side.
        bool below = row >= 0;
        for (int i = j - 1; i <= j + 1; ++i)
            below = below && mapping->Value(i, last[std::size_t(i)]) < value - 32 * 40;
        if (!below)
            continue;
        ++shown;
        EXPECT_EQ(s.pixel(j, row), ToPixel(HoldLineColour)) << "bin " << j << ", row " << row;
    }
    EXPECT_GT(shown, 10) << "the tone's past peaks above the last block";
}

TEST_F(HoldAndAverage, AverageIsThePowerMeanOfTheLastBlocksWhileItFillsAndAfter) {
    Key(Qt::Key_M);
    Key(Qt::Key_M);
    ASSERT_EQ(form.Memory.AverageLength(), 16);
    Frames frames(signal);
    std::vector<std::vector<double>> fed;
    for (int k = 0; k < 21; ++k) {
        Blocks(1);
        fed.push_back(frames.Powers(k));
        const int count = std::min(k + 1, 16);
        EXPECT_EQ(form.Memory.AverageCount(), count);
        const QString legend = LegendEntries(form.Memory, false).value(0).Text;
        EXPECT_EQ(legend, count < 16 ? QStringLiteral("Average %1/16 blocks").arg(count)
                                     : QStringLiteral("Average 16 blocks"));
        double average[BinCount];
        ASSERT_TRUE(form.Memory.AveragePowers(average));
        for (int j = 40; j < 400; j += 3) {
            double mean = 0;
            for (std::size_t b = fed.size() - std::size_t(count); b < fed.size(); ++b)
                mean += fed[b][std::size_t(j)] / count;
            ASSERT_NEAR(PowerDbfs(average[j]), PowerDbfs(mean), 0.01) << k << ", bin " << j;
        }
    }
}

// 1 kHz at -12 dBFS for 40 blocks, then at -6 dBFS: the 16-block average reaches the new level
// within 17 blocks (one frame straddles the step) and not before.
class Step : public TraceMemoryForm {
protected:
    Step()
        : TraceMemoryForm([](std::uint64_t n) {
              return Tone(1000, n < 40 * BlockSamples ? 8192 : 16384, n);
          }) {}
};

TEST_F(Step, AverageFollowsAStep) {
    Key(Qt::Key_M);
    Key(Qt::Key_M);
    Frames frames(signal);
    Blocks(40);
    double average[BinCount];
    ASSERT_TRUE(form.Memory.AveragePowers(average));
    const double before = PowerDbfs(frames.Powers(39)[93]);
    EXPECT_NEAR(PowerDbfs(average[93]), before, 0.01);
    for (int k = 40; k < 57; ++k) {
        Blocks(1);
        ASSERT_TRUE(form.Memory.AveragePowers(average));
        double mean = 0;
        for (int b = k - 15; b <= k; ++b)
            mean += frames.Powers(b)[93] / 16;
        EXPECT_NEAR(PowerDbfs(average[93]), PowerDbfs(mean), 0.01) << k;
        if (k < 56) {
            EXPECT_LT(PowerDbfs(average[93]), before + 6.0) << k;
        }
    }
    EXPECT_NEAR(PowerDbfs(average[93]), before + 6.02, 0.05);
}

TEST_F(TraceMemoryForm, ContextMenuNamesEachKeyAndEachKeyWorksWithTheMenuClosed) {
    const struct {
        QAction* item;
        const char* caption;
        QKeySequence key;
    } items[] = {
        {form.Spectrogram1, "Spectrogram", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {form.Peakhold1, "Peak &hold", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {form.Average1, "&Average", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {form.Freeze1, "&Freeze", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {form.Storereference1, "&Store reference", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {form.Clearreference1, "&Clear reference", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {form.Loadreference1, "&Load reference…", QKeySequence()},
        {form.Savereference1, "Sa&ve reference…", QKeySequence()},
    };
    const QList<QAction*> menu = form.TraceMenu->actions();
    for (const auto& i : items) {
        ASSERT_TRUE(menu.contains(i.item)) << i.caption;
        EXPECT_TRUE(i.item->text().startsWith(QString::fromUtf8(i.caption))) << i.caption;
        EXPECT_EQ(i.item->shortcut(), i.key) << i.caption;
        if (!i.key.isEmpty()) {
            EXPECT_TRUE(i.item->isShortcutVisibleInContextMenu()) << i.caption;
            EXPECT_TRUE(form.actions().contains(i.item)) << i.caption << ": a key of the window";
        }
    }
    // The groups, each apart from the one before: the spectrogram, the memory, the reference.
    for (QAction* first : {form.Peakhold1, form.Storereference1}) {
        ASSERT_GT(menu.indexOf(first), 0);
        EXPECT_TRUE(menu.at(menu.indexOf(first) - 1)->isSeparator()) << first->text().toStdString();
    }
    EXPECT_EQ(std::count_if(menu.begin(), menu.end(), [](QAction* a) { return a->isSeparator(); }),
              2);

    Blocks(2);
    Key(Qt::Key_H);
    EXPECT_TRUE(form.Memory.HoldOn());
    EXPECT_TRUE(form.Peakhold1->isChecked());
    for (int expected : {4, 16, 64, 0, 4}) {
        Key(Qt::Key_M);
        EXPECT_EQ(form.Memory.AverageLength(), expected);
    }
    EXPECT_EQ(form.Average1->text(), "&Average: 4 blocks");
    Key(Qt::Key_F);
    EXPECT_TRUE(form.Frozen);
    Key(Qt::Key_F);
    EXPECT_FALSE(form.Frozen);
    EXPECT_FALSE(form.Clearreference1->isEnabled());
    Key(Qt::Key_R);
    EXPECT_TRUE(form.Memory.HasReference());
    EXPECT_TRUE(form.Clearreference1->isEnabled());
    Key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(form.Memory.HasReference());
    Key(Qt::Key_H);
    EXPECT_FALSE(form.Memory.HoldOn());
    Key(Qt::Key_G);
    ASSERT_TRUE(form.Spectrogram) << "Ctrl+G opens the spectrogram";
    Key(Qt::Key_G);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form.Spectrogram1->isChecked()) << "and closes it";

    // A right click on the trace opens the menu there.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100),
                            form.Panel1->mapToGlobal(QPoint(100, 100)));
    QCoreApplication::sendEvent(form.Panel1, &click);
    EXPECT_TRUE(form.TraceMenu->isVisible());
    form.TraceMenu->close();
}

TEST_F(TraceMemoryForm, StoredReferenceIsTheAverageWhereOnElseTheLastBlock) {
    Blocks(3);
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(stored[j], BinPower(form.BlockWork.Spectrum[j])) << j;
    Key(Qt::Key_M);
    Blocks(3);
    Key(Qt::Key_R);
    double average[BinCount];
    ASSERT_TRUE(form.Memory.AveragePowers(average));
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    EXPECT_TRUE(std::equal(stored, stored + BinCount, average));
}

// Changing, so that a trace that stays the same can only be frozen: the tone hops, and every
// fourth block clips (the two frames it is in).
double HoppingAndClipping(std::uint64_t n) {
    return (n / BlockSamples) % 4 == 1 ? Hopping(n) * 20 : Hopping(n);
}

class Freeze : public TraceMemoryForm {
protected:
    Freeze() : TraceMemoryForm(HoppingAndClipping) {}
};

TEST_F(Freeze, TraceStaysWhileRecordingTheLevelBarTheLampAndTheSpectrogramGoOn) {
    Key(Qt::Key_G);
    ASSERT_TRUE(form.Spectrogram);
    Key(Qt::Key_H);
    Blocks(3);
    Key(Qt::Key_F);
    const QImage frozen = form.Panel1->Surface().copy();
    const std::uint64_t held = form.Memory.HoldCount();
    const std::uint64_t columns = form.Spectrogram->Columns().FramesAdded();
    const bool keptClipping = form.BlockResult.Clipping;
    auto kept = std::make_unique<FixedComplex[]>(BinCount);
    std::copy_n(form.BlockWork.Spectrum, BinCount, kept.get());
    bool lampChanged = false, barChanged = false;
    TColor lamp = form.Panel3->Color();
    QImage bar = form.Panel2->Surface().copy();
    for (int b = 0; b < 6; ++b) {
        const std::int32_t current = form.CurrentBlock;
        Blocks(1);
        EXPECT_EQ(form.CurrentBlock, (current + 1) % QueuedBlocks) << "recording goes on";
        EXPECT_EQ(form.Panel1->Surface(), frozen) << "block " << b;
        lampChanged = lampChanged || form.Panel3->Color() != lamp;
        barChanged = barChanged || form.Panel2->Surface() != bar;
        lamp = form.Panel3->Color();
        bar = form.Panel2->Surface().copy();
    }
    EXPECT_TRUE(lampChanged);
    EXPECT_TRUE(barChanged);
    EXPECT_EQ(form.Memory.HoldCount(), held) << "nothing fed to the memory";
    EXPECT_EQ(form.Spectrogram->Columns().FramesAdded(), columns + 6)
        << "the live spectrogram keeps scrolling";
    // The readout and the copy read what the trace shows, not the blocks since.
    EXPECT_TRUE(std::equal(
        kept.get(), kept.get() + BinCount, form.ShownSpectrum(),
        [](const FixedComplex& a, const FixedComplex& b) { return a.re == b.re && a.im == b.im; }));
    EXPECT_FALSE(std::equal(
        kept.get(), kept.get() + BinCount, form.BlockWork.Spectrum,
        [](const FixedComplex& a, const FixedComplex& b) { return a.re == b.re && a.im == b.im; }))
        << "the analysis went on";

    // Another scale: the kept spectrum under it, as the block pass maps it, with the held line,
    // in the colour it froze in.
    form.N100dBlogarithmic1->trigger();
    Blocks(1);
    EXPECT_NE(form.Panel1->Surface(), frozen);
    {
        const auto mapping = MappingFor(100);
        std::int32_t values[BinCount];
        mapping->MapSpectrum(kept.get(), values);
        TPanel expected(nullptr);
        expected.SetBevelOuter(TBevelCut::bvNone);
        expected.SetColor(clWhite);
        expected.resize(form.Panel1->size());
        DrawTraceWithMemory(expected, values, keptClipping, form.HScale, 32,
                            {form.Memory.Lines(*mapping).Hold, nullptr, nullptr});
        EXPECT_EQ(form.Panel1->Surface(), expected.Surface());
    }
    const QImage frozenAt100 = form.Panel1->Surface().copy();
    Blocks(1);
    EXPECT_EQ(form.Panel1->Surface(), frozenAt100);

    Key(Qt::Key_F);
    Blocks(1);
    EXPECT_NE(form.Panel1->Surface(), frozenAt100) << "thawed, the trace moves again";
    EXPECT_EQ(form.Memory.HoldCount(), held + 1);
}

// With everything off the panel is, block by block, what DrawTrace alone paints from the same
// display values; so it is again once the lines are switched off.
TEST_F(Freeze, WithEverythingOffThePanelIsWhatDrawTracePaints) {
    TPanel plain(nullptr);
    plain.SetBevelOuter(TBevelCut::bvNone);
    plain.SetColor(clWhite);
    plain.resize(form.Panel1->size());
    auto expectPlain = [&](const char* when) {
        DrawTrace(plain, form.BlockResult.DisplayValues, form.BlockResult.Clipping, form.HScale,
                  32);
        ASSERT_EQ(form.Panel1->Surface(), plain.Surface()) << when;
        EXPECT_TRUE(form.Legend->isHidden()) << when;
    };
    for (QAction* scale : {form.x2linear1, form.N130dBlogarithmic1, form.HLogarithmic1}) {
        scale->trigger();
        // A horizontal scale clears the panel.
        if (scale == form.HLogarithmic1)
            plain.Repaint();
        for (int b = 0; b < 3; ++b) {
            Blocks(1);
            expectPlain("plain");
        }
    }
    Key(Qt::Key_H);
    Key(Qt::Key_M);
    Key(Qt::Key_R);
    Blocks(2);
    EXPECT_FALSE(form.Legend->isHidden());
    DrawTrace(plain, form.BlockResult.DisplayValues, form.BlockResult.Clipping, form.HScale, 32);
    EXPECT_NE(form.Panel1->Surface(), plain.Surface()) << "the lines are drawn";
    Key(Qt::Key_H);
    Key(Qt::Key_M);
    Key(Qt::Key_M);
    Key(Qt::Key_M);
    Key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    for (int b = 0; b < 2; ++b) {
        Blocks(1);
        expectPlain("switched off again");
    }
}

TEST_F(HoldAndAverage, MemoryOutlastsScalesStopAndStart) {
    Key(Qt::Key_H);
    Key(Qt::Key_M);
    Blocks(5);
    Key(Qt::Key_R);
    double held[BinCount], average[BinCount], reference[BinCount];
    ASSERT_TRUE(form.Memory.HoldPowers(held));
    ASSERT_TRUE(form.Memory.AveragePowers(average));
    form.N100dBlogarithmic1->trigger();
    form.HCompressedx31->trigger();
    form.StopButtonClick(&form);
    form.StartButtonClick(&form);
    ASSERT_TRUE(form.Recording);
    double after[BinCount];
    ASSERT_TRUE(form.Memory.HoldPowers(after));
    EXPECT_TRUE(std::equal(held, held + BinCount, after));
    ASSERT_TRUE(form.Memory.AveragePowers(after));
    EXPECT_TRUE(std::equal(average, average + BinCount, after));
    EXPECT_TRUE(form.Memory.ReferencePowers(reference));
    // The next block draws them under the new scales.
    Blocks(1);
    const QImage& s = form.Panel1->Surface();
    for (COLORREF line : {HoldLineColour, AverageLineColour, ReferenceLineColour})
        EXPECT_GT(CountColour(s, ToPixel(line), 0, 0, s.width(), s.height()), 0) << line;
}

TEST(TraceMemoryDevices, AnotherDeviceClearsHoldAndAverageButNotTheReference) {
    auto& sim = mmsystem::simulated::SimulatedDriver::Install(
        {.Inputs = {{.Name = "Mic", .Source = mmsystem::simulated::Sine(1000, 8000)},
                    {.Name = "Line", .Source = mmsystem::simulated::Sine(3000, 8000)}}});
    {
        auto made = std::make_unique<TForm1>(nullptr);
        TForm1& form = *made;
        QCoreApplication::sendPostedEvents();
        auto blocks = [&](int n) {
            for (int b = 0; b < n; ++b) {
                sim.StepBlocks(1);
                SendPostedMessages();
            }
        };
        form.StartButtonClick(&form);
        form.Peakhold1Click(nullptr);
        form.Average1Click(nullptr);
        blocks(3);
        form.Storereference1Click(nullptr);
        form.StopButtonClick(&form);
        // The same device again keeps everything.
        form.StartButtonClick(&form);
        EXPECT_EQ(form.Memory.HoldCount(), 3u);
        EXPECT_EQ(form.Memory.AverageCount(), 3);
        blocks(1);
        form.StopButtonClick(&form);
        form.DeviceSelectCombo->setCurrentIndex(1);
        form.StartButtonClick(&form);
        EXPECT_EQ(form.Memory.HoldCount(), 0u);
        EXPECT_EQ(form.Memory.AverageCount(), 0);
        EXPECT_TRUE(form.Memory.HoldOn());
        EXPECT_EQ(form.Memory.AverageLength(), 4);
        EXPECT_TRUE(form.Memory.HasReference());
        // The first frame from it holds the last block from the one before: not remembered.
        blocks(2);
        EXPECT_EQ(form.Memory.HoldCount(), 1u);
        double held[BinCount];
        ASSERT_TRUE(form.Memory.HoldPowers(held));
        EXPECT_LT(PowerDbfs(held[93]), PowerDbfs(held[279]) - 40) << "only the new device's tone";
        form.StopButtonClick(&form);
    }
    mmsystem::InstallDriver(nullptr);
}

TEST_F(TraceMemoryForm, TooltipNamesEachLineAndTheLiveLevelAgainstTheReference) {
    Blocks(2);
    Key(Qt::Key_R);
    Key(Qt::Key_H);
    Key(Qt::Key_M);
    Blocks(2);
    const QString text = form.TraceReadout(93);
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith("1001.3 Hz: -12.")) << text.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Peak hold: -12.")) << text.toStdString();
    EXPECT_TRUE(lines[2].startsWith("Average: -12.")) << text.toStdString();
    EXPECT_TRUE(lines[3].startsWith("Reference: -12.")) << text.toStdString();
    EXPECT_TRUE(lines[3].endsWith(", live +0.0 dB") || lines[3].endsWith(", live -0.0 dB"))
        << text.toStdString();

    // Ctrl+C: a column for each line on.
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C);
    const QStringList table = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 2049);
    EXPECT_EQ(table[0], "frequency_hz,mean_dbfs,max_dbfs,hold_dbfs,average_dbfs,reference_dbfs");
    EXPECT_EQ(table[94].split(',').size(), 6);
}

// Twice the reference's amplitude: 6.0 dB above it.
class Louder : public TraceMemoryForm {
protected:
    Louder()
        : TraceMemoryForm(
              [](std::uint64_t n) { return Tone(1000, n < 3 * BlockSamples ? 4096 : 8192, n); }) {}
};

TEST_F(Louder, TooltipGivesTheLiveLevelsDifferenceFromTheReference) {
    Blocks(3);
    Key(Qt::Key_R);
    Blocks(2);
    EXPECT_TRUE(form.TraceReadout(93).endsWith(", live +6.0 dB"))
        << form.TraceReadout(93).toStdString();
}

class ReferenceFile : public TraceMemoryForm {
protected:
    void SetUp() override {
        SetMessageBoxPresenter([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxPresenter({}); }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    std::vector<TMessageBoxRequest> boxes;
};

TEST_F(ReferenceFile, StoreSaveLoadRoundTripsWithinAHundredthOfADecibel) {
    Blocks(3);
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    ASSERT_TRUE(form.SaveReference(Path("ref.csv")));
    Key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(form.Memory.HasReference());
    ASSERT_TRUE(form.LoadReference(Path("ref.csv")));
    double loaded[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(loaded));
    for (int j = 0; j < BinCount; ++j) {
        if (stored[j] == 0)
            ASSERT_EQ(loaded[j], 0.0) << j;
        else
            ASSERT_NEAR(PowerDbfs(loaded[j]), PowerDbfs(stored[j]), 0.01) << j;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form.Savereference1->isEnabled());
}

TEST_F(ReferenceFile, FailuresAreToldInABoxAndChangeNothing) {
    Blocks(2);
    EXPECT_FALSE(form.SaveReference(Path("none.csv"))) << "no reference yet";
    EXPECT_FALSE(QFile::exists(Path("none.csv")));
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));

    QFile bad(Path("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("frequency_hz,mean_dbfs,max_dbfs\n0.000,-3.00,-3.00\n");
    bad.close();
    QFile existing(Path("kept.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    QDir(dir.path()).mkdir("locked");
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(form.LoadReference(Path("bad.csv")));
    EXPECT_FALSE(form.LoadReference(Path("missing.csv")));
    EXPECT_FALSE(form.SaveReference(Path("no/such/dir/ref.csv")));
    const bool lockedRefuses = !QFileInfo(Path("locked")).isWritable();
    if (lockedRefuses) {
        EXPECT_FALSE(form.SaveReference(Path("locked/ref.csv")));
    }
    ASSERT_EQ(boxes.size(), lockedRefuses ? 5u : 4u);
    EXPECT_NE(boxes[0].Text.find("there is no reference"), std::string::npos) << boxes[0].Text;
    EXPECT_EQ(boxes[1].Caption, std::optional<std::string>("Load reference"));
    EXPECT_NE(boxes[1].Text.find("bad.csv:\n1 rows of bins where a spectrum has 2048"),
              std::string::npos)
        << boxes[1].Text;
    EXPECT_NE(boxes[2].Text.find("missing.csv"), std::string::npos) << boxes[2].Text;
    EXPECT_EQ(boxes[3].Caption, std::optional<std::string>("Save reference"));
    for (const TMessageBoxRequest& box : boxes)
        EXPECT_EQ(box.Flags, MB_ICONERROR);
    double still[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(still));
    EXPECT_TRUE(std::equal(still, still + BinCount, stored));
    EXPECT_FALSE(QFile::exists(Path("no")));
    QFile::setPermissions(Path("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
