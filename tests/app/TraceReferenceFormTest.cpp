// SPDX-License-Identifier: GPL-3.0-or-later
// The reference in the window, recording from the simulated driver: what Ctrl+R stores, the
// tooltip's line for it and the live level's difference from it, Ctrl+C's columns, and the
// reference to a file and back, with every failure told in a box that changes nothing.
#include "tests/app/TraceMemoryForm.h"

#include "dsp/SpectrumLevels.h"
#include "platform/vcl/Dialogs.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

using namespace trace_memory_form;

// Ctrl+R with the average off stores the bin powers of the block last analysed, compared exactly;
// once Ctrl+M has turned the average on, the same key stores the average's powers instead.
TEST_F(TraceMemoryForm, StoredReferenceIsTheAverageWhereOnElseTheLastBlock) {
    Blocks(3);
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(stored[j], BinPower(form.BlockWork.Spectrum[j])) << j;
    // One press of Ctrl+M starts the average, and the three blocks after it are what it holds when
    // Ctrl+R stores it.
    Key(Qt::Key_M);
    Blocks(3);
    Key(Qt::Key_R);
    double average[BinCount];
    ASSERT_TRUE(form.Memory.AveragePowers(average));
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));
    EXPECT_TRUE(std::equal(stored, stored + BinCount, average));
}

TEST_F(TraceMemoryForm, TooltipNamesEachLineAndTheLiveLevelAgainstTheReference) {
    Blocks(2);
    Key(Qt::Key_R);
    Key(Qt::Key_H);
    Key(Qt::Key_M);
    Blocks(2);
    // The default tone is 1000 Hz at amplitude 8000, about 20·log10(8000/32768) ≈ −12.2 dBFS, so
    // at its bin, 93, every line reads −12.something. The live level matches the reference to
    // within rounding, so it prints as +0.0 or −0.0.
    const QString text = form.TraceReadout(93);
    const QStringList lines = text.split('\n');
    // Four lines: the live level, then one each for hold, average and reference, in that order.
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
    // One header row plus one row per bin, 2048 bins.
    ASSERT_EQ(table.size(), 2049);
    EXPECT_EQ(table[0], "frequency_hz,mean_dbfs,max_dbfs,hold_dbfs,average_dbfs,reference_dbfs");
    // Row 94 is bin 93, because the header is row 0; it has six fields because hold, average and
    // reference are all on.
    EXPECT_EQ(table[94].split(',').size(), 6);
}

// Twice the reference's amplitude: 6.0 dB above it.
class Louder : public TraceMemoryForm {
protected:
    // The first three blocks are at amplitude 4096 and later ones at 8192, so the stored reference
    // is the quieter tone. Two blocks later the live frame lies wholly in the louder part,
    // 20·log10(2) ≈ 6.0 dB above.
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
    // Each message box is recorded instead of shown and answered IDOK, so failures can be counted
    // and read. TearDown puts back the default presenter.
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
        // Bins of zero power are compared as exact zeros rather than through PowerDbfs.
        if (stored[j] == 0)
            ASSERT_EQ(loaded[j], 0.0) << j;
        else
            ASSERT_NEAR(PowerDbfs(loaded[j]), PowerDbfs(stored[j]), 0.01) << j;
    }
    // A successful save and load raise no box.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form.Savereference1->isEnabled());
}

// Each failing call returns false and raises one error box, in call order: save without a
// reference, the bad file, the missing file, the missing directory, and the locked directory where
// it refuses.
TEST_F(ReferenceFile, FailuresAreToldInABoxAndChangeNothing) {
    Blocks(2);
    EXPECT_FALSE(form.SaveReference(Path("none.csv"))) << "no reference yet";
    EXPECT_FALSE(QFile::exists(Path("none.csv")));
    Key(Qt::Key_R);
    double stored[BinCount];
    ASSERT_TRUE(form.Memory.ReferencePowers(stored));

    QFile bad(Path("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A header and a single row of bins, where a spectrum has 2048.
    bad.write("frequency_hz,mean_dbfs,max_dbfs\n0.000,-3.00,-3.00\n");
    bad.close();
    QFile existing(Path("kept.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    QDir(dir.path()).mkdir("locked");
    // Owner read and execute only. Where the directory stays writable anyway, the check below
    // drops that case and its box.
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
    // The failed save created none of the missing directories.
    EXPECT_FALSE(QFile::exists(Path("no")));
    // Write permission is given back so that the temporary directory can be removed.
    QFile::setPermissions(Path("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
