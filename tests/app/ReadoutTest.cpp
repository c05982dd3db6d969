// SPDX-License-Identifier: GPL-3.0-or-later
// The readout on the trace: the tooltip follows the pointer with the frequency under it and the
// last block's level there, goes when the pointer leaves, and changes no pixel of the panel;
// Ctrl+C copies the last block's spectrum as a table.
#include "tests/app/RecordingForm.h"
#include "tests/support/CommaLocale.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRegularExpression>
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

class Readout : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
        for (int b = 0; b < 3; ++b) {
            recording.RecordBlock();
            recording.HandleBlocks();
        }
    }
    void MoveTo(int x, int y = 100) {
        const QPointF local(x + 0.5, y);
        QMouseEvent move(QEvent::MouseMove, local, form.Panel1->mapToGlobal(local), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.Panel1, &move);
    }
    static bool TooltipGoneWithin2s() {
        QElapsedTimer timer;
        timer.start();
        while (QToolTip::isVisible() && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !QToolTip::isVisible();
    }

    RecordingForm recording{&Tone};
    TForm1& form = *recording.form;
};

TEST_F(Readout, TooltipFollowsThePointerAndLeavesThePanelAsItIs) {
    MoveTo(93);
    EXPECT_TRUE(QToolTip::isVisible());
    const QString one = QToolTip::text();
    EXPECT_TRUE(QRegularExpression("^1001\\.3 Hz: -6\\.[01] dBFS$").match(one).hasMatch())
        << one.toStdString();
    // Far from the tone the level is far below it.
    MoveTo(400);
    const QString quiet = QToolTip::text();
    EXPECT_TRUE(quiet.startsWith("4306.6 Hz: -")) << quiet.toStdString();
    EXPECT_LT(quiet.section(' ', 2, 2).toDouble(), -60) << quiet.toStdString();

    // A column of two bins shows their range.
    form.HCompressedx21->trigger();
    MoveTo(46);
    EXPECT_TRUE(QRegularExpression("^990\\.5\u20131001\\.3 Hz: -6\\.[01] dBFS$")
                    .match(QToolTip::text())
                    .hasMatch())
        << QToolTip::text().toStdString();
    form.HNormal1->trigger();
    for (int b = 0; b < 2; ++b) {
        recording.RecordBlock();
        recording.HandleBlocks();
    }
    const QImage drawn = form.Panel1->grab().toImage();
    MoveTo(93);
    EXPECT_EQ(form.Panel1->grab().toImage(), drawn) << "the tooltip changed the panel";
    bool peakDrawn = false;
    for (int x = 88; x < 98; ++x)
        peakDrawn = peakDrawn || drawn.pixel(x, 200) != qRgb(255, 255, 255);
    EXPECT_TRUE(peakDrawn) << "the tone's peak is on the panel";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.Panel1, &leave);
    EXPECT_TRUE(TooltipGoneWithin2s());
}

TEST_F(Readout, CtrlCCopiesTheLastSpectrum) {
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2049);
    EXPECT_EQ(lines[0], "frequency_hz,mean_dbfs,max_dbfs");
    const QStringList bin93 = lines[94].split(',');
    ASSERT_EQ(bin93.size(), 3);
    EXPECT_EQ(bin93[0], "1001.294");
    EXPECT_NEAR(bin93[1].toDouble(), -6.06, 0.06);
    EXPECT_EQ(bin93[1], bin93[2]) << "one block: its mean is its maximum";
}

// The table is for other programs: a desktop in a comma-decimal locale changes no byte of it.
TEST_F(Readout, CtrlCCopiesTheSameTableInEveryLocale) {
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    const QString plain = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(plain.contains("\n1001.294,-6.")) << plain.left(200).toStdString();
    testsupport::CommaLocale german;
    ASSERT_TRUE(german.Active()) << "the comma_locale fixture made no de_DE.UTF-8";
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain);
}

} // namespace
