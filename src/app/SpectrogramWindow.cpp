// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SpectrogramWindow.h"

#include "app/SpectrogramView.h"
#include "display/ColourMap.h"
#include "dsp/SpectrumLevels.h"
#include "platform/vcl/Dialogs.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QShortcut>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// About 560 x 350 pixels of picture, 26 s of history: the server copies the whole picture
// into the window with every block, so its area is what the window costs.
constexpr int DefaultWidth = 700;
constexpr int DefaultHeight = 400;
// Major ticks are this long and minor ones half as long (2 pixels); the margins in Layout make
// room for it.
constexpr int TickLength = 4;
// The colour bar's width and its gap from the picture; both are counted in Layout's right margin.
constexpr int BarWidth = 14;
constexpr int BarGap = 12;

// The colour of the table's first step, which fills columns no block has reached and a ring that
// has just been made anew.
QRgb Ground() {
    return ColourTable()[0];
}

// The label of a tick, as the axes write it, in the painter's terms.
QString Text(const std::string& label) {
    return QString::fromStdString(label);
}

} // namespace

// Steps start from the vertical scale's colour range here, and Layout later rebuilds them only
// when that range changes. Layout runs last, so the view, its ring, the columns and the ticks all
// exist before the first AddFrame.
SpectrogramWindow::SpectrogramWindow(QWidget* owner, std::int32_t VScale, std::int32_t HScale)
    : QWidget(owner, Qt::Window), view(new SpectrogramView(this)), vscale(VScale), hscale(HScale),
      steps(ColourRange(VScale)) {
    // Once closed, the window is deleted at a later turn of the loop; until then closeEvent's flag
    // keeps AddFrame from drawing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Spectrogram"));
    setMinimumSize(240, 160);
    resize(DefaultWidth, DefaultHeight);
    view->setMouseTracking(true);
    view->setCursor(Qt::CrossCursor);
    // The view's mouse moves come here, to show the readout tooltip.
    view->installEventFilter(this);
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { SaveAs(); });
    auto* freeze = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Space toggles freezing; while frozen, AddFrame drops blocks, so the picture holds still.
    connect(freeze, &QShortcut::activated, this, [this] { SetFrozen(!frozen); });
    Layout();
}

SpectrogramWindow::~SpectrogramWindow() = default;

void SpectrogramWindow::SetScales(std::int32_t VScale, std::int32_t HScale) {
    // Unchanged scales skip Layout, which would redraw the whole picture.
    if (VScale == vscale && HScale == hscale)
        return;
    vscale = VScale;
    hscale = HScale;
    Layout();
}

void SpectrogramWindow::AddFrame(const FixedComplex* spectrum) {
    if (frozen || closed)
        return;
    // A new size or ratio that no event has told of yet (a move to another screen).
    if (view->Fit(Ground()))
        Layout();
    columns.AddFrame(spectrum);
    // Ring waits until the server has read the last put, so writing into the shared pixels cannot
    // tear what is shown.
    QImage& ring = view->Ring();
    const int x = view->NextColumn();
    // The ring is RGB32, 4 bytes a pixel, so the stride in pixels is bytesPerLine / 4. With a
    // width of 560 and the newest column at 559, the next column is 0.
    auto* top = reinterpret_cast<std::uint32_t*>(ring.bits()) + x;
    // The newest column of powers (index Columns() - 1) is coloured down ring column x, one row
    // per stride.
    rows.Colour(columns.ColumnPower(columns.Columns() - 1), steps, top, ring.bytesPerLine() / 4);
    view->ShowNewest(x);
}

void SpectrogramWindow::Clear() {
    columns.Clear();
    DrawAll();
}

void SpectrogramWindow::SetFrozen(bool value) {
    frozen = value;
    // This only repaints the window, for the note in its corner.
    update();
}

void SpectrogramWindow::closeEvent(QCloseEvent* event) {
    // Set before the base class closes, so blocks that arrive before deletion are ignored.
    closed = true;
    QWidget::closeEvent(event);
}

void SpectrogramWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void SpectrogramWindow::Layout() {
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The left margin fits the widest frequency label plus a tick, the right one the colour bar
    // with its labels, and the bottom two text lines: the tick labels and the title. The view is
    // never smaller than 1 pixel.
    const int left = metrics.horizontalAdvance(QStringLiteral("22kHz")) + TickLength + 8;
    const int top = line + 8;
    const int right =
        BarGap + BarWidth + TickLength + metrics.horizontalAdvance(QStringLiteral("-130")) + 10;
    const int bottom = 2 * line + TickLength + 10;
    view->setGeometry(left, top, std::max(1, width() - left - right),
                      std::max(1, height() - top - bottom));
    // The ring is fitted after the geometry, so there is one column per device column and the rows
    // are counted in device pixels.
    view->Fit(Ground());
    const QImage& ring = view->Ring();
    columns.Resize(ring.width());
    rows = SpectrogramRows(hscale, ring.height());
    if (steps.Range != ColourRange(vscale))
        steps = PowerSteps(ColourRange(vscale));

    // A little room beside each time label, so that they do not read as one row of numbers.
    auto across = [&](const std::string& l) {
        return double(metrics.horizontalAdvance(Text(l)) + metrics.averageCharWidth() * 2);
    };
    auto upright = [&](const std::string&) { return double(line); };
    frequencyTicks = FrequencyTicks(FrequencyAxis(hscale, view->height()), upright);
    colourTicks = DecibelTicks(steps.Range, view->height(), upright);
    // Seconds before the newest column, which stands at the right edge: the ticks of a span
    // from 0, laid from the right.
    const double span = columns.Columns() * FrameHopSeconds;
    // Ticks are laid over a span from 0 and then mirrored: a tick At pixels into the span ends up
    // At pixels from the right edge.
    timeTicks = TimeTicks(0, span, view->width(), across);
    for (AxisTick& t : timeTicks) {
        t.At = view->width() - t.At;
        // "5" becomes "-5"; "0" keeps no sign.
        if (t.Label != "0")
            t.Label = "-" + t.Label;
    }
    timeTitle = Text(TimeAxisTitle(0, span))
                    .replace(QStringLiteral("time"), QStringLiteral("time before now"));
    DrawAll();
    update();
}

// Column c of the ring takes column c of the stored columns, oldest at the left. With 560 columns
// of which 100 are filled, columns 0 to 459 get the ground colour and 460 to 559 are coloured.
void SpectrogramWindow::DrawAll() {
    QImage& ring = view->Ring();
    if (ring.isNull())
        return;
    const std::ptrdiff_t stride = ring.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<std::uint32_t*>(ring.bits());
    // Columns no block has reached are the ground.
    const int empty = columns.Columns() - columns.Filled();
    for (int c = 0; c < columns.Columns() && c < ring.width(); ++c) {
        if (c < empty) {
            for (int y = 0; y < ring.height(); ++y)
                bits[y * stride + c] = Ground();
        } else {
            rows.Colour(columns.ColumnPower(c), steps, bits + c, stride);
        }
    }
    // The offset goes back to the last column, so ring order matches picture order again and the
    // next block overwrites column 0, the oldest.
    view->ShowNewest(ring.width() - 1);
}

QString SpectrogramWindow::Readout(QPointF at) const {
    const QImage& ring = std::as_const(*view).Ring();
    const double ratio = ring.devicePixelRatio();
    // Logical pixels become device pixels. The picture's column c, counted from the left, is the
    // index into columns: the right edge reads 0 s, and each column further left reads one hop
    // earlier.
    const int c = int(std::floor(at.x() * ratio));
    const int row = int(std::floor(at.y() * ratio));
    if (c < 0 || row < 0 || c >= ring.width() || row >= ring.height() || c >= columns.Columns())
        return {};
    // Device rows count down from the top, and the rows' bins count up from the bottom.
    const SpectrogramRows::Bins bins = rows.Row(ring.height() - 1 - row);
    const double seconds = (c - (columns.Columns() - 1)) * FrameHopSeconds;
    QString text = QStringLiteral("%1 s, ").arg(seconds, 0, 'f', 2);
    text += bins.First == bins.Last
                ? QStringLiteral("%1 Hz").arg(BinFrequency(bins.First), 0, 'f', 1)
                : QStringLiteral("%1\u2013%2 Hz")
                      .arg(BinFrequency(bins.First), 0, 'f', 1)
                      .arg(BinFrequency(bins.Last), 0, 'f', 1);
    // Columns no block has reached since the picture was emptied have nothing to read.
    if (c < columns.Columns() - columns.Filled())
        return text;
    const float* power = columns.ColumnPower(c);
    // The greatest power over bins First to Last, both included.
    const double level = PowerDbfs(*std::max_element(power + bins.First, power + bins.Last + 1));
    // Power of zero gives an infinite level, written as -inf.
    return text + (std::isinf(level) ? QStringLiteral(": -inf dBFS")
                                     : QStringLiteral(": %1 dBFS").arg(level, 0, 'f', 1));
}

bool SpectrogramWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QString text = Readout(move->position());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(move->globalPosition().toPoint(), text, view);
    } else if (watched == view && event->type() == QEvent::Leave) {
        QToolTip::hideText();
    }
    return QWidget::eventFilter(watched, event);
}

QImage SpectrogramWindow::Picture() {
    // grab renders the window and the view through their paint events, so the axes and the picture
    // both come out.
    return grab().toImage();
}

bool SpectrogramWindow::SavePicture(const QImage& picture, const QString& path, QString& error) {
    // QSaveFile writes beside the target and only commit replaces it; cancelWriting makes the
    // commit write nothing.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        // A failed encode can leave the device without an error of its own, so a general text
        // stands in.
        error = file.error() != QFileDevice::NoError ? file.errorString()
                                                     : QStringLiteral("the picture was not saved");
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void SpectrogramWindow::SaveAs() {
    // What is shown now, not what has scrolled on while the dialog was open.
    const QImage picture = Picture();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the spectrogram"),
                                                      QStringLiteral("spectrogram.png"),
                                                      QStringLiteral("PNG pictures (*.png)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SavePicture(picture, path, error))
        PresentMessageBox({TMessageBoxKind::Application,
                           "Could not save " + path.toStdString() + ": " + error.toStdString(),
                           std::string("Spectrogram"), MB_ICONWARNING});
}

void SpectrogramWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().windowText().color());
    // The frame sits one pixel outside the view's top and left edges, so it does not cover the
    // picture.
    painter.drawRect(view->geometry().adjusted(-1, -1, 0, 0));
    PaintFrequencyAxis(painter);
    PaintTimeAxis(painter);
    PaintColourBar(painter);
    if (frozen) {
        const QRect corner(0, height() - fontMetrics().height() - 4, width() - 6,
                           fontMetrics().height());
        painter.drawText(corner, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Frozen: Space resumes"));
    }
}

void SpectrogramWindow::PaintFrequencyAxis(QPainter& painter) const {
    const QRect plot = view->geometry();
    const int line = fontMetrics().height();
    for (const AxisTick& t : frequencyTicks) {
        // The ticks' At counts up from the plot's bottom.
        const int y = plot.bottom() - int(std::floor(t.At));
        const int length = t.Major ? TickLength : TickLength / 2;
        painter.drawLine(plot.left() - 1 - length, y, plot.left() - 2, y);
        if (!t.Label.empty())
            painter.drawText(QRect(0, y - line / 2, plot.left() - TickLength - 4, line),
                             Qt::AlignRight | Qt::AlignVCenter, Text(t.Label));
    }
}

void SpectrogramWindow::PaintTimeAxis(QPainter& painter) const {
    const QRect plot = view->geometry();
    const int line = fontMetrics().height();
    const int y = plot.bottom() + 1;
    for (const AxisTick& t : timeTicks) {
        // The 0 s tick lies at the full width, so it is clamped to the plot's last pixel column.
        const int x = plot.left() + std::min(int(std::floor(t.At)), plot.width() - 1);
        painter.drawLine(x, y + 1, x, y + TickLength);
        if (!t.Label.empty())
            painter.drawText(QRect(x - 50, y + TickLength + 1, 100, line), Qt::AlignCenter,
                             Text(t.Label));
    }
    painter.drawText(QRect(plot.left(), y + TickLength + line + 3, plot.width(), line),
                     Qt::AlignCenter, timeTitle);
}

void SpectrogramWindow::PaintColourBar(QPainter& painter) const {
    const QRect plot = view->geometry();
    const QRect bar(plot.right() + 1 + BarGap, plot.top(), BarWidth, plot.height());
    // One pixel wide and ColourSteps tall, with step 0 at the bottom; drawImage stretches it over
    // the bar.
    QImage steps(1, ColourSteps, QImage::Format_RGB32);
    for (int i = 0; i < ColourSteps; ++i)
        steps.setPixel(0, ColourSteps - 1 - i, ColourTable()[std::size_t(i)]);
    painter.drawImage(bar, steps);
    painter.drawRect(bar.adjusted(-1, -1, 0, 0));
    const int line = fontMetrics().height();
    for (const AxisTick& t : colourTicks) {
        const int y = bar.bottom() - int(std::floor(t.At));
        painter.drawLine(bar.right() + 1, y, bar.right() + TickLength, y);
        if (!t.Label.empty())
            painter.drawText(QRect(bar.right() + TickLength + 3, y - line / 2, 60, line),
                             Qt::AlignLeft | Qt::AlignVCenter, Text(t.Label));
    }
    // The unit sits centred in the top margin over the bar, widened by 20 pixels on each side to
    // fit the text.
    painter.drawText(QRect(bar.left() - 20, 2, BarWidth + 40, line), Qt::AlignCenter,
                     QStringLiteral("dBFS"));
}
