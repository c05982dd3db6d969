// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram beside the main window: Ctrl+G and the trace's context menu open and
// close it and leave the main window as it was; each block's column is the spectrum the trace
// was drawn from, newest on the right; it follows the scale menus, empties on Start, freezes on
// Space, reads time, frequency and level under the pointer, keeps its newest columns when
// resized and saves its picture whole or not at all.
#include "app/SpectrogramView.h"
#include "app/SpectrogramWindow.h"
#include "display/ColourMap.h"
#include "dsp/SpectrumLevels.h"
#include "tests/app/RecordingForm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A 1 kHz tone at half of full scale: -6.02 dBFS, 0.12 bins below bin 93 (1001.3 Hz).
void Tone(std::int16_t* samples, std::size_t count, std::uint64_t first) {
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::int16_t(std::lround(
            16384 * std::sin(2 * std::numbers::pi * 1000.0 * double(first + i) / 44100)));
}

class Spectrogram : public ::testing::Test {
protected:
    void SetUp() override {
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
    SpectrogramWindow& Open() {
        QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.Spectrogram) << "Ctrl+G opened nothing";
        return *form.Spectrogram;
    }
    static const QImage& Ring(SpectrogramWindow& window) { return window.View()->Ring(); }
    // The ring's pixel of bin k in the column drawn `age` blocks before the newest.
    static QRgb PixelOfBin(SpectrogramWindow& window, std::int32_t HScale, int k, int age = 0) {
        const QImage& ring = Ring(window);
        const int x = (window.View()->Newest() - age + ring.width()) % ring.width();
        const int p = FrequencyAxis(HScale, ring.height()).PixelOfBin(k);
        return ring.pixel(x, ring.height() - 1 - p);
    }
    static QRgb Ground() { return ColourTable()[0]; }
    // The colour of the tone's loudest bin, 93, in the column drawn `age` blocks before the
    // newest. (The first block after Start pairs the tone with silence and reads 6 dB less.)
    static QRgb ToneColour(SpectrogramWindow& window, int range, int age = 0) {
        const SpectrogramColumns& columns = window.Columns();
        const double level = columns.LevelDbfs(columns.Columns() - 1 - age, 93);
        EXPECT_NEAR(level, -6.06, 0.06);
        return LevelColour(float(level), float(range));
    }

    RecordingForm recording{&Tone};
    TForm1& form = *recording.form;
};

TEST_F(Spectrogram, CtrlGOpensAndClosesItAndTheMainWindowStaysAsItIs) {
    const QSize size = form.size();
    QStringList bar;
    for (QAction* entry : form.MainMenu1->actions())
        bar << entry->text();
    SpectrogramWindow& window = Open();
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Spectrogram");
    EXPECT_TRUE(form.Spectrogram1->isChecked());
    EXPECT_EQ(form.size(), size);
    QStringList after;
    for (QAction* entry : form.MainMenu1->actions())
        after << entry->text();
    EXPECT_EQ(after, bar);
    EXPECT_EQ(bar, (QStringList{"&Vertical scale", "&Horizontal scale", "&Mixer...", "&Help"}));

    // The same key in its own window closes it, and its work stops at once.
    Blocks(2);
    EXPECT_EQ(window.Columns().FramesAdded(), 2u);
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(form.Spectrogram1->isChecked());
    // It goes at the next turn of the loop; a block before that finds it idle.
    ASSERT_TRUE(form.Spectrogram);
    Blocks(1);
    EXPECT_EQ(form.Spectrogram->Columns().FramesAdded(), 2u) << "a closed window still works";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form.Spectrogram) << "closed, it is gone";
    Blocks(1);
    EXPECT_EQ(form.CurrentBlock, 0);
}

TEST_F(Spectrogram, TraceContextMenuNamesTheKeyAndOpensIt) {
    ASSERT_TRUE(form.TraceMenu);
    ASSERT_TRUE(form.TraceMenu->actions().contains(form.Spectrogram1));
    EXPECT_EQ(form.Spectrogram1->text(), "Spectrogram");
    EXPECT_EQ(form.Spectrogram1->shortcut().toString(QKeySequence::PortableText), "Ctrl+G");
    EXPECT_TRUE(form.Spectrogram1->isShortcutVisibleInContextMenu());
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100),
                            form.Panel1->mapToGlobal(QPoint(100, 100)));
    QCoreApplication::sendEvent(form.Panel1, &click);
    EXPECT_TRUE(form.TraceMenu->isVisible()) << "no menu on a right click on the trace";
    form.TraceMenu->actions().front()->trigger();
    form.TraceMenu->hide();
    ASSERT_TRUE(form.Spectrogram);
    EXPECT_TRUE(form.Spectrogram->isVisible());
    form.Spectrogram1->trigger();
    EXPECT_FALSE(form.Spectrogram1->isChecked());
}

// No second transform: the newest column is the spectrum the trace was drawn from, bit for bit,
// and the picture grows from the right edge of an empty one.
TEST_F(Spectrogram, EachBlockIsTheNewestColumnOfTheTracesOwnSpectrum) {
    SpectrogramWindow& window = Open();
    Blocks(5);
    const SpectrogramColumns& columns = window.Columns();
    ASSERT_EQ(columns.FramesAdded(), 5u);
    ASSERT_EQ(columns.Columns(), Ring(window).width());
    const float* newest = columns.ColumnPower(columns.Columns() - 1);
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(newest[j], float(BinPower(form.BlockWork.Spectrum[j]))) << j;
    EXPECT_NEAR(columns.LevelDbfs(columns.Columns() - 1, 93), -6.06, 0.06);

    for (int age = 0; age < 4; ++age) {
        EXPECT_EQ(PixelOfBin(window, 1, 93, age), ToneColour(window, 100, age)) << age;
        EXPECT_EQ(PixelOfBin(window, 1, 1500, age), Ground()) << age;
    }
    // Older than the first block: never drawn on.
    for (int age = 5; age < Ring(window).width(); age += 37)
        EXPECT_EQ(PixelOfBin(window, 1, 93, age), Ground()) << age;
}

TEST_F(Spectrogram, FollowsTheMainWindowsScalesAtOnce) {
    SpectrogramWindow& window = Open();
    Blocks(4);
    form.HLogarithmic1->trigger();
    EXPECT_EQ(PixelOfBin(window, -1, 93), ToneColour(window, 100));
    EXPECT_EQ(PixelOfBin(window, -1, 93, 1), ToneColour(window, 100, 1));
    EXPECT_EQ(PixelOfBin(window, -1, 1500), Ground());
    form.HCompressedx21->trigger();
    EXPECT_EQ(PixelOfBin(window, 2, 93), ToneColour(window, 100));

    struct Case {
        QAction* TForm1::*item;
        int range;
    };
    for (const Case c : {Case{&TForm1::N130dBlogarithmic1, 130}, Case{&TForm1::x4linear1, 100},
                         Case{&TForm1::Aweighted70dB1, 70}, Case{&TForm1::N100dBlogarithmic1, 100},
                         Case{&TForm1::squarerootcompressed1, 100}}) {
        (form.*c.item)->trigger();
        EXPECT_EQ(window.Range(), c.range) << (form.*c.item)->text().toStdString();
        EXPECT_EQ(PixelOfBin(window, 2, 93, 2), ToneColour(window, c.range, 2));
    }
    EXPECT_NE(ToneColour(window, 130), ToneColour(window, 70));
}

TEST_F(Spectrogram, StartAfterStopEmptiesIt) {
    SpectrogramWindow& window = Open();
    Blocks(3);
    form.StopButtonClick(&form);
    EXPECT_EQ(window.Columns().FramesAdded(), 3u) << "Stop keeps the picture";
    EXPECT_EQ(PixelOfBin(window, 1, 93), ToneColour(window, 100));
    form.StartButtonClick(&form);
    EXPECT_EQ(window.Columns().FramesAdded(), 0u);
    const QImage& ring = Ring(window);
    for (int y = 0; y < ring.height(); y += 3)
        for (int x = 0; x < ring.width(); x += 3)
            ASSERT_EQ(ring.pixel(x, y), Ground()) << x << ", " << y;
    Blocks(1);
    EXPECT_EQ(window.Columns().FramesAdded(), 1u);
}

TEST_F(Spectrogram, SpaceFreezesAndResumes) {
    SpectrogramWindow& window = Open();
    Blocks(2);
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(window.Frozen());
    const QImage still = Ring(window).copy();
    Blocks(3);
    EXPECT_EQ(window.Columns().FramesAdded(), 2u);
    EXPECT_EQ(Ring(window), still);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(window.Frozen());
    Blocks(1);
    EXPECT_EQ(window.Columns().FramesAdded(), 3u);
    EXPECT_NE(Ring(window), still);
}

TEST_F(Spectrogram, TooltipReadsTimeFrequencyAndLevel) {
    SpectrogramWindow& window = Open();
    Blocks(4);
    const QImage& ring = Ring(window);
    const double ratio = ring.devicePixelRatio();
    const int row = ring.height() - 1 - FrequencyAxis(1, ring.height()).PixelOfBin(93);
    const double y = (row + 0.5) / ratio;
    const double right = (ring.width() - 0.5) / ratio;
    const QRegularExpression tone("^(-?\\d+\\.\\d\\d) s, (\\d+\\.\\d)(\u2013(\\d+\\.\\d))? Hz: "
                                  "(-\\d+\\.\\d) dBFS$");
    const QString newest = window.Readout({right, y});
    const QRegularExpressionMatch m = tone.match(newest);
    ASSERT_TRUE(m.hasMatch()) << newest.toStdString();
    EXPECT_EQ(m.captured(1), "0.00");
    const double low = m.captured(2).toDouble();
    const double high = m.captured(4).isEmpty() ? low : m.captured(4).toDouble();
    EXPECT_TRUE(low <= 1001.3 && 1001.3 <= high) << newest.toStdString();
    EXPECT_NEAR(m.captured(5).toDouble(), -6.06, 0.06);
    EXPECT_TRUE(window.Readout({right - 1 / ratio, y}).startsWith("-0.05 s, "));
    // A column no block has reached: time and frequency, no level.
    const QString empty = window.Readout({1 / ratio, y});
    EXPECT_TRUE(QRegularExpression("^-\\d+\\.\\d\\d s, [^:]+ Hz$").match(empty).hasMatch())
        << empty.toStdString();
    EXPECT_TRUE(window.Readout({right, -1}).isEmpty());

    QMouseEvent move(QEvent::MouseMove, QPointF(right, y),
                     window.View()->mapToGlobal(QPointF(right, y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window.View(), &move);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), newest);
    QToolTip::hideText();
}

TEST_F(Spectrogram, ResizingKeepsTheNewestColumns) {
    SpectrogramWindow& window = Open();
    Blocks(5);
    const int before = window.Columns().Columns();
    window.resize(window.width() - 200, window.height() - 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.Columns().Columns(), Ring(window).width());
    EXPECT_LT(window.Columns().Columns(), before);
    EXPECT_EQ(window.Columns().Filled(), 5);
    for (int age = 0; age < 4; ++age)
        EXPECT_EQ(PixelOfBin(window, 1, 93, age), ToneColour(window, 100, age)) << age;
    EXPECT_EQ(PixelOfBin(window, 1, 93, 5), Ground());
}

TEST_F(Spectrogram, SavesThePictureWholeOrNotAtAll) {
    SpectrogramWindow& window = Open();
    Blocks(3);
    const QImage picture = window.Picture();
    ASSERT_EQ(picture.size(), window.size() * window.devicePixelRatio());
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    QString error;
    ASSERT_TRUE(SpectrogramWindow::SavePicture(picture, path, error)) << error.toStdString();
    const QImage saved(path, "PNG");
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));

    // Where no file can be made, none is, and why is said.
    {
        QFile plain(dir.filePath("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    for (const QString& bad :
         {dir.filePath("plain/picture.png"), dir.filePath("none/picture.png")}) {
        error.clear();
        EXPECT_FALSE(SpectrogramWindow::SavePicture(picture, bad, error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"picture.png", "plain"}));
}

} // namespace
