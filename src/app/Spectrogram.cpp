// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the live spectrogram: Ctrl+G (and the trace's context menu) opens
// and closes it, each analysed block hands it the spectrum the trace was drawn from, the scale
// menus reach it, and Start empties it.
#include "app/Form1.h"

#include "app/ScaleMenus.h"
#include "app/SpectrogramWindow.h"
#include "app/WindowPlacement.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>

namespace {

// Beside the main window on its screen, so that it covers none of it where there is room; its
// frame taken to be as wide as the main window's.
void PlaceBeside(const QWidget& main, QWidget& window) {
    QScreen* on = main.screen();
    if (!on)
        return;
    const QRect frame = main.frameGeometry();
    const QRect inner = main.geometry();
    const int across = frame.width() - inner.width(), down = frame.height() - inner.height();
    const QRect area = on->availableGeometry();
    const placement::Point at = placement::Beside(
        {frame.x(), frame.y(), frame.width(), frame.height()}, window.width() + across,
        window.height() + down, {area.x(), area.y(), area.width(), area.height()});
    window.move(at.Left, at.Top);
}

} // namespace

// The trace menu's group of the spectrogram: its item, whose key the window takes, and the
// scale menus followed.
void TForm1::AddSpectrogramItems() {
    Spectrogram1 = TraceMenu->addAction(QStringLiteral("Spectrogram"));
    Spectrogram1->setCheckable(true);
    Spectrogram1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Spectrogram1->setShortcutVisibleInContextMenu(true);
    // The key works wherever the main window has the focus, menus and controls included.
    addAction(Spectrogram1);
    connect(Spectrogram1, &QAction::triggered, this, [this] { Spectrogram1Click(Spectrogram1); });
    // After each item's own handler has set its code.
    auto follow = [this] {
        if (Spectrogram)
            Spectrogram->SetScales(VScale, HScale);
    };
    for (const ScaleMenuItem& item : VerticalScaleItems)
        connect(this->*item.Item, &QAction::triggered, this, follow);
    for (const ScaleMenuItem& item : HorizontalScaleItems)
        connect(this->*item.Item, &QAction::triggered, this, follow);
}

void TForm1::Spectrogram1Click(QObject*) {
    if (Spectrogram) {
        Spectrogram->close();
        Spectrogram1->setChecked(false);
        return;
    }
    Spectrogram = new SpectrogramWindow(this, VScale, HScale);
    // The same key closes it from its own window.
    Spectrogram->addAction(Spectrogram1);
    connect(Spectrogram, &QObject::destroyed, Spectrogram1,
            [item = Spectrogram1] { item->setChecked(false); });
    PlaceBeside(*this, *Spectrogram);
    Spectrogram->show();
    Spectrogram1->setChecked(true);
}

void TForm1::DrawSpectrogram() {
    if (Spectrogram)
        Spectrogram->AddFrame(BlockWork.Spectrum);
}

void TForm1::ClearSpectrogram() {
    if (Spectrogram)
        Spectrogram->Clear();
}
