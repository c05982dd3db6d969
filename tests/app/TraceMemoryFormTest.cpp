// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's memory in the window, recording from the simulated driver: the held line is the
// element-wise maximum of the blocks' spectra and shows where a tone was; the average is the
// power mean of the last blocks and follows a step; freeze keeps the trace while the rest goes
// on; the keys and the context menu that names them; the memory across scales, Stop, Start and
// another device; and with everything off the panel as DrawTrace paints it.
#include "tests/app/TraceMemoryForm.h"

#include "app/SpectrogramWindow.h"
#include "app/TraceLegend.h"
#include "display/LevelMeter.h"
#include "display/Trace.h"
#include "display/TraceMemoryLines.h"
#include "dsp/SpectrumLevels.h"
#include "tests/display/Pixels.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

using namespace trace_memory_form;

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
    // Ctrl+R stores what the trace shows.
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(stored[j], BinPower(kept[j])) << j;
    Key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);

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

} // namespace
