// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1.h"

#include "Version.h"
#include "app/ScaleMenus.h"
#include "app/TraceLegend.h"
#include "app/WindowPlacement.h"
#include "display/AmplitudeScale.h"
#include "display/FrequencyScale.h"
#include "display/LevelMeter.h"
#include "display/Trace.h"
#include "format/AudioFormat.h"
#include "info/CapabilitiesForm.h"
#include "info/InfoTexts.h"
#include "info/MixerLauncher.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// The label belongs to parent through Qt's ownership. Its width is the larger of the design width
// and the text's hint: a design width of 19 with a hint of 24 gives 24. Its height stays as given.
QLabel* MakeLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // Labels size themselves to their text; the design size is the least they take.
    label->setGeometry(left, top, std::max(width, label->sizeHint().width()), height);
    return label;
}

} // namespace

TForm1::TForm1(QWidget* owner) : TForm(owner) {
    // The window's controls, menus and the trace's readout and context menu.
    CreateControls();
    // The menu bar must exist before its height is measured below.
    CreateMenus();
    CreateReadout();
    CreateTraceMenu();
    // The client area is what lies below the menu bar.
    const int menuHeight = MainMenu1->isNativeMenuBar() ? 0 : MainMenu1->sizeHint().height();
    resize(placement::DesignClientWidth, placement::DesignClientHeight + menuHeight);
    // Smaller, controls would overlap or be cut off.
    Client()->setMinimumSize(placement::MinimumClientWidth, placement::MinimumClientHeight);
    // The analyser's state: stopped, the first block next, the default scales, the transform
    // and its window.
    Recording = FALSE;
    CurrentBlock = 0;
    PixelDivisor = TracePixelDivisor;
    VScale = 2;
    HScale = 1;
    // The argument 12 gives the 4096-point transform the header describes, 2^12 = 4096.
    Fft = std::make_unique<fft>(12);
    char bandwidth[64];
    // The bin width is rounded to whole hertz: 10.8 would print as 11. The 64-byte buffer holds
    // the text, and snprintf would cut anything longer rather than overrun.
    std::snprintf(bandwidth, sizeof bandwidth, "(Approx %iHz bandwidth per channel)",
                  int(std::lround(BinHertz)));
    // Kept in full so that FormResize can shorten the label from it and lengthen it again.
    bandwidthNote = QString::fromLatin1(bandwidth);
    BandwidthLabel->setText(bandwidthNote);
    BandwidthLabel->resize(std::max(placement::DesignNoteWidth, BandwidthLabel->sizeHint().width()),
                           13);
    FillWindow(Window);
    // Both scales (creating their bitmaps at the design sizes), then the device list.
    DrawAmplitudeScale();
    DrawFrequencyScale();
    RefreshDeviceList();
    // Qt emits currentIndexChanged for changes made in code too, so this selection reaches
    // DeviceSelectComboChange like the user's.
    DeviceSelectCombo->SetItemIndex(0);
}

TForm1::~TForm1() {
    // A device left open would post to a window that no longer exists.
    if (Recording)
        FormClose(this);
}

// Every control gets its design position here; FormResize moves and sizes them later to fit the
// client area.
void TForm1::CreateControls() {
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    move(placement::DesignLeft, placement::DesignTop);
    QWidget* client = Client();

    BandwidthLabel = MakeLabel(client, "(Approx. xxHz bandwidth per channel)",
                               placement::DesignListLeft, 456, placement::DesignNoteWidth, 13);
    StartButton = new QPushButton(QStringLiteral("&Start"), client);
    StartButton->setGeometry(680, 456, 73, 25);
    StopButton = new QPushButton(QStringLiteral("Sto&p"), client);
    StopButton->setGeometry(680, 488, 73, 25);

    GroupBox4 = new TGroupBox(QStringLiteral("Quorvane"), client);
    GroupBox4->setGeometry(8, 8, 745, 441);
    Image2 = new TImage(GroupBox4);
    // The scale images start at their largest design sizes; FormResize cuts the widgets to the
    // panel, while their bitmaps only grow.
    Image2->setGeometry(8, 400, 1600, 33);
    Image1 = new TImage(GroupBox4);
    Image1->setGeometry(8, 16, 40, 1200);
    Panel1 = new TPanel(GroupBox4);
    Panel1->setGeometry(48, 16, 689, 385);
    Panel1->SetBevelOuter(TBevelCut::bvNone);
    Panel1->SetColor(clWhite);
    Panel1->setCursor(Qt::CrossCursor);

    GroupBox1 = new TGroupBox(QStringLiteral("Peak level"), client);
    GroupBox1->setGeometry(8, 456, 401, 49);
    Label2 = MakeLabel(GroupBox1, "0dB", 304, 24, 19, 13);
    Label3 = MakeLabel(GroupBox1, "-48dB", 8, 24, 28, 13);
    Label4 = MakeLabel(GroupBox1, "CLIP", 344, 24, 23, 13);
    Label5 = MakeLabel(GroupBox1, "-6dB", 264, 24, 22, 13);
    Label6 = MakeLabel(GroupBox1, "-24dB", 156, 24, 28, 13);
    Label7 = MakeLabel(GroupBox1, "-36dB", 86, 24, 28, 13);
    Panel2 = new TPanel(GroupBox1);
    Panel2->setGeometry(24, 16, 291, 9);
    Panel3 = new TPanel(GroupBox1);
    Panel3->setGeometry(336, 16, 41, 9);

    DeviceSelectCombo = new TComboBox(client);
    DeviceSelectCombo->setGeometry(placement::DesignListLeft, 488, placement::DesignListWidth, 21);
    DeviceSelectCombo->setToolTip(QStringLiteral(
        "If you have more than one soundcard, select the device you wish to use here."));
    DeviceSelectCombo->OnEnter = [this] { DeviceSelectComboEnter(DeviceSelectCombo); };
    DeviceSelectCombo->OnDropDown = [this] { DeviceSelectComboDropDown(DeviceSelectCombo); };
    // The lambdas capture this and read the member on each call, so they rely on the combo living
    // as long as the form, which its Qt parent ensures.
    connect(DeviceSelectCombo, &QComboBox::currentIndexChanged, this,
            [this] { DeviceSelectComboChange(DeviceSelectCombo); });

    setTabOrder(StartButton, StopButton);
    setTabOrder(StopButton, GroupBox4);
    setTabOrder(GroupBox4, GroupBox1);
    setTabOrder(GroupBox1, DeviceSelectCombo);

    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(StartButton); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(StopButton); });
}

void TForm1::CreateMenus() {
    MainMenu1 = new TMainMenu(this);
    setMenuBar(MainMenu1);

    // One radio group per scale menu, built from its table.
    auto addScaleItems = [this](QMenu* menu, const auto& items) {
        // A QActionGroup is exclusive by default, so checking one scale item unchecks the others
        // in the same menu.
        auto* group = new QActionGroup(menu);
        for (const ScaleMenuItem& entry : items) {
            QAction* item = menu->addAction(QString::fromUtf8(entry.Caption));
            item->setCheckable(true);
            group->addAction(item);
            // The lambda captures the member-function pointer by value, not the loop's reference
            // to the table entry.
            const auto handler = entry.Handler;
            connect(item, &QAction::triggered, this,
                    [this, item, handler] { (this->*handler)(item); });
            // Stores the new action in the member the table names, for example x2linear1, which
            // the setChecked calls just below read.
            this->*entry.Item = item;
        }
    };

    Scales1 = MainMenu1->addMenu(QStringLiteral("&Vertical scale"));
    addScaleItems(Scales1, VerticalScaleItems);
    // These match the constructor's starting codes, VScale 2 and HScale 1.
    x2linear1->setChecked(true);

    Horizontalscale1 = MainMenu1->addMenu(QStringLiteral("&Horizontal scale"));
    addScaleItems(Horizontalscale1, HorizontalScaleItems);
    HNormal1->setChecked(true);

    // A command on the bar itself: no submenu.
    LaunchRecordingmixer1 = MainMenu1->addAction(QStringLiteral("&Mixer..."));
    connect(LaunchRecordingmixer1, &QAction::triggered, this,
            [this] { LaunchRecordingmixer1Click(LaunchRecordingmixer1); });

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Devicecapabilities1 = Help1->addAction(QStringLiteral("&System audio device capabilities..."));
    Releasenotes1 = Help1->addAction(QStringLiteral("&Release notes..."));
    About1 = Help1->addAction(QStringLiteral("&About..."));
    connect(Devicecapabilities1, &QAction::triggered, this,
            [this] { Devicecapabilities1Click(Devicecapabilities1); });
    connect(Releasenotes1, &QAction::triggered, this,
            [this] { Releasenotes1Click(Releasenotes1); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(About1); });
}

// ---- Message routing and the per-block pass ----

void TForm1::Dispatch(TMessage& message) {
    // Only the device's block-done message is handled here; everything else goes to the inherited
    // dispatch.
    if (message.Msg == MM_WIM_DATA)
        MMWimData(message);
    else
        TForm::Dispatch(message);
}

// A completion that arrives while not recording, as when recording stops, only advances
// CurrentBlock. While recording, the block is analysed and drawn, then handed back to the device.
// If that fails, the method returns before the swap and before advancing, so PreviousSamples still
// holds the older block.
void TForm1::MMWimData(TMessage&) {
    WaitForHeader(WaveHeaders[CurrentBlock]);
    if (Recording) {
        AnalyseBlock(BlockWork, BlockResult);
        BlockAnalysed = true;
        DrawLevelMeter(BlockResult.SampleMax, BlockResult.SampleMin);
        DrawTrace(BlockResult.DisplayValues, BlockResult.Clipping);
        DrawSpectrogram();
        BlocksDrawn.Count();
        // Copied while the block is still ours: once queued the device may overwrite it.
        std::copy_n(WaveBuffer[CurrentBlock], BlockSamples, SpareSamples);
        if (QueueBlock(CurrentBlock) != MMSYSERR_NOERROR) {
            MessageBoxA(Application ? Application->Handle() : nullptr,
                        "Failed to read block from device", nullptr, MB_ICONWARNING);
            return;
        }
        // The copy becomes the older half of the next frame, and the old one becomes the spare for
        // the next block.
        std::swap(PreviousSamples, SpareSamples);
    }
    // It cycles through the ring; with four blocks it runs 0, 1, 2, 3, 0.
    CurrentBlock = (CurrentBlock + 1) % QueuedBlocks;
}

void TForm1::AnalyseBlock(AnalysisWork& work, AnalysisResult& result) {
    // The frame joins the held older block with the block just completed.
    BuildFrame(PreviousSamples, WaveBuffer[CurrentBlock], Window, work, result);
    // The lamp follows as soon as the clipping state is known.
    SetClipLamp(result.Clipping);
    // Prepare runs on every block so that the tables follow VScale, which SelectVerticalScale has
    // already prepared after a change.
    Mapping.Prepare(VScale);
    TransformAndMap(*Fft, Mapping, work, result);
    RememberBlock(work, result);
}

float TForm1::HearingThreshold(float frequency) {
    return ::HearingThreshold(frequency);
}

void TForm1::SetClipLamp(bool Clipping) {
    ::SetClipLamp(*Panel3, Clipping);
}

void TForm1::DrawLevelMeter(std::int32_t SampleMax, std::int32_t SampleMin) {
    ::DrawLevelMeter(*Panel2, SampleMax, SampleMin);
}

void TForm1::DrawAmplitudeScale() {
    ::DrawAmplitudeScale(*Image1, VScale, PixelDivisor);
}

void TForm1::DrawFrequencyScale() {
    ::DrawFrequencyScale(*Image2, HScale, Image1->width());
}

// ---- Layout and scale menus ----

void TForm1::FormResize(QObject*) {
    // The bottom row hangs from the client height. With H = 514, GroupBox1 sits at 456 and
    // StopButton at 482, as designed.
    const int H = Client()->height();
    const int W = Client()->width();
    // A tiny window shows nothing broken: sizes stop at zero.
    auto size = [](int value) { return std::max(0, value); };
    GroupBox1->move(GroupBox1->x(), H - 58);
    BandwidthLabel->move(BandwidthLabel->x(), H - 54);
    StartButton->move(StartButton->x(), H - 60);
    StopButton->move(StopButton->x(), H - 32);
    DeviceSelectCombo->move(DeviceSelectCombo->x(), H - 32);
    // Width and height are set in separate calls, each clamped at zero. With W = 761, GroupBox4 is
    // 745 wide and Panel1 is 745 - 40 - 16 = 689; a GroupBox4 height of 441 gives Panel1 385.
    GroupBox4->resize(size(W - 16), GroupBox4->height());
    GroupBox4->resize(GroupBox4->width(), size(H - 72));
    Panel1->resize(size(GroupBox4->width() - Image1->width() - 16), Panel1->height());
    Panel1->resize(Panel1->width(), size(GroupBox4->height() - 56));
    Image1->resize(Image1->width(), Panel1->height());
    Image2->resize(size(GroupBox4->width() - 16), Image2->height());
    // The frequency scale sits directly under the trace panel.
    Image2->move(Image2->x(), Panel1->y() + Panel1->height());
    // Today's screens are taller than 1200 and wider than 1560 pixels: the scales grow with
    // the panel, never below their design sizes.
    if (Image2->Bitmap() && Image2->width() > Image2->Bitmap()->Width()) {
        Image2->GrowBitmap(Image2->width(), Image2->Bitmap()->Height());
        DrawFrequencyScale();
    }
    if (Image1->Bitmap() && Image1->height() > Image1->Bitmap()->Height())
        Image1->GrowBitmap(Image1->Bitmap()->Width(), Image1->height());
    DrawAmplitudeScale();
    // Narrower than the design (a small screen at a high ratio), the bottom row's right half
    // gives way so that the buttons stay in the window.
    const placement::BottomRow row = placement::BottomRowAt(W);
    StartButton->move(row.ButtonsLeft, StartButton->y());
    StopButton->move(row.ButtonsLeft, StopButton->y());
    DeviceSelectCombo->resize(row.ListWidth, DeviceSelectCombo->height());
    // The note keeps its full text while it fits NoteMaxWidth. Otherwise it is cut with an
    // ellipsis to that width, and the label never exceeds it.
    const QFontMetrics metrics = BandwidthLabel->fontMetrics();
    const int noteWidth =
        std::max(placement::DesignNoteWidth, metrics.horizontalAdvance(bandwidthNote));
    BandwidthLabel->setText(
        noteWidth <= row.NoteMaxWidth
            ? bandwidthNote
            : metrics.elidedText(bandwidthNote, Qt::ElideRight, row.NoteMaxWidth));
    BandwidthLabel->resize(std::min(noteWidth, row.NoteMaxWidth), BandwidthLabel->height());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Events are only observed here. Each one still goes on to TForm's filter, so none is
    // swallowed.
    if (watched == Panel1 || watched == static_cast<QObject*>(Legend))
        FollowPointer(static_cast<QWidget*>(watched), event);
    else if (watched && watched == windowHandle())
        FitWhenFramed(event);
    return TForm::eventFilter(watched, event);
}

void TForm1::FormAfterMonitorDpiChanged(QObject*) {
    // The scales are drawn again at the new density; the trace and the level bar come back
    // with the next block, as after a resize.
    DrawAmplitudeScale();
    DrawFrequencyScale();
}

void TForm1::SelectVerticalScale(QAction* item, std::int32_t code) {
    // The code is set before the scale is redrawn, since drawing reads VScale.
    VScale = code;
    item->setChecked(true);
    DrawAmplitudeScale();
    // Ready before the next block rather than in its time.
    Mapping.Prepare(VScale);
}

void TForm1::SelectHorizontalScale(QAction* item, std::int32_t code) {
    HScale = code;
    item->setChecked(true);
    DrawFrequencyScale();
    // The trace is repainted at once with the new spacing. Only the vertical scale changes the
    // power mapping.
    Panel1->Repaint();
}

void TForm1::x1linear1Click(QObject*) {
    // ScaleCode looks up the item's code in the same table that built the menu, so every code is
    // written down in only one place.
    SelectVerticalScale(x1linear1, ScaleCode(VerticalScaleItems, &TForm1::x1linear1));
}
void TForm1::x2linear1Click(QObject*) {
    SelectVerticalScale(x2linear1, ScaleCode(VerticalScaleItems, &TForm1::x2linear1));
}
void TForm1::x4linear1Click(QObject*) {
    SelectVerticalScale(x4linear1, ScaleCode(VerticalScaleItems, &TForm1::x4linear1));
}
void TForm1::x8linear1Click(QObject*) {
    SelectVerticalScale(x8linear1, ScaleCode(VerticalScaleItems, &TForm1::x8linear1));
}
void TForm1::x16linear1Click(QObject*) {
    SelectVerticalScale(x16linear1, ScaleCode(VerticalScaleItems, &TForm1::x16linear1));
}
void TForm1::x32linear1Click(QObject*) {
    SelectVerticalScale(x32linear1, ScaleCode(VerticalScaleItems, &TForm1::x32linear1));
}
void TForm1::squarerootcompressed1Click(QObject*) {
    SelectVerticalScale(squarerootcompressed1,
                        ScaleCode(VerticalScaleItems, &TForm1::squarerootcompressed1));
}
void TForm1::N100dBlogarithmic1Click(QObject*) {
    SelectVerticalScale(N100dBlogarithmic1,
                        ScaleCode(VerticalScaleItems, &TForm1::N100dBlogarithmic1));
}
void TForm1::N130dBlogarithmic1Click(QObject*) {
    SelectVerticalScale(N130dBlogarithmic1,
                        ScaleCode(VerticalScaleItems, &TForm1::N130dBlogarithmic1));
}
void TForm1::Aweighted70dB1Click(QObject*) {
    SelectVerticalScale(Aweighted70dB1, ScaleCode(VerticalScaleItems, &TForm1::Aweighted70dB1));
}
void TForm1::Aweighted120dB1Click(QObject*) {
    SelectVerticalScale(Aweighted120dB1, ScaleCode(VerticalScaleItems, &TForm1::Aweighted120dB1));
}

void TForm1::HNormal1Click(QObject*) {
    SelectHorizontalScale(HNormal1, ScaleCode(HorizontalScaleItems, &TForm1::HNormal1));
}
void TForm1::HCompressedx21Click(QObject*) {
    SelectHorizontalScale(HCompressedx21, ScaleCode(HorizontalScaleItems, &TForm1::HCompressedx21));
}
void TForm1::HCompressedx31Click(QObject*) {
    SelectHorizontalScale(HCompressedx31, ScaleCode(HorizontalScaleItems, &TForm1::HCompressedx31));
}
void TForm1::HLogarithmic1Click(QObject*) {
    SelectHorizontalScale(HLogarithmic1, ScaleCode(HorizontalScaleItems, &TForm1::HLogarithmic1));
}

// ---- Mixer and Help ----

void TForm1::LaunchRecordingmixer1Click(QObject*) {
    // The list is refreshed first so that the selected index names a device that is still present.
    RefreshDeviceList();
    LaunchRecordingMixer(DeviceSelectCombo->ItemIndex());
}

void TForm1::Devicecapabilities1Click(QObject*) {
    // Nothing happens while Form2 is null.
    if (Form2)
        ShowCapabilitiesReport(*Form2);
}

void TForm1::Releasenotes1Click(QObject*) {
    Application->MessageBox(ReleaseNotesText, ReleaseNotesCaption, MB_OK);
}

void TForm1::About1Click(QObject*) {
    Application->MessageBox(AboutText, AboutCaption, MB_OK);
}
