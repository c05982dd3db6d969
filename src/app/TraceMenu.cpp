// SPDX-License-Identifier: GPL-3.0-or-later
// The trace panel's context menu, a right click on the trace: a group of items per feature,
// each item naming its key. The keys belong to the window, so they work with the menu closed.
#include "app/Form1.h"

#include "app/TraceLegend.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <initializer_list>

namespace {

QAction* AddItem(TForm1* form, QMenu* menu, const char* caption, const QKeySequence& key,
                 void (TForm1::*handler)(QObject*)) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    if (!key.isEmpty()) {
        item->setShortcut(key);
        item->setShortcutVisibleInContextMenu(true);
        form->addAction(item);
    }
    QObject::connect(item, &QAction::triggered, form,
                     [form, item, handler] { (form->*handler)(item); });
    return item;
}

} // namespace

void TForm1::CreateTraceMenu() {
    TraceMenu = new QMenu(this);
    // Each group apart from the one before it.
    for (void (TForm1::*group)() :
         {&TForm1::AddSpectrogramItems, &TForm1::AddMemoryItems, &TForm1::AddReferenceItems}) {
        if (!TraceMenu->isEmpty())
            TraceMenu->addSeparator();
        (this->*group)();
    }
    // The legend lies on the panel: the pointer over it is over the trace, for the menu too.
    Legend = new TraceLegend(Panel1, Memory);
    Legend->installEventFilter(this);
    for (QWidget* on : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Legend)}) {
        on->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(on, &QWidget::customContextMenuRequested, this,
                [this, on](const QPoint& at) { TraceMenu->popup(on->mapToGlobal(at)); });
    }
    MemoryChanged();
}

void TForm1::AddMemoryItems() {
    Peakhold1 = AddItem(this, TraceMenu, "Peak &hold", QKeySequence(Qt::CTRL | Qt::Key_H),
                        &TForm1::Peakhold1Click);
    Peakhold1->setCheckable(true);
    Average1 = AddItem(this, TraceMenu, "&Average", QKeySequence(Qt::CTRL | Qt::Key_M),
                       &TForm1::Average1Click);
    Average1->setCheckable(true);
    Freeze1 = AddItem(this, TraceMenu, "&Freeze", QKeySequence(Qt::CTRL | Qt::Key_F),
                      &TForm1::Freeze1Click);
    Freeze1->setCheckable(true);
}

void TForm1::AddReferenceItems() {
    Storereference1 = AddItem(this, TraceMenu, "&Store reference",
                              QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::Storereference1Click);
    Clearreference1 =
        AddItem(this, TraceMenu, "&Clear reference", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                &TForm1::Clearreference1Click);
    Loadreference1 = AddItem(this, TraceMenu, "&Load reference…", {}, &TForm1::Loadreference1Click);
    Savereference1 = AddItem(this, TraceMenu, "Sa&ve reference…", {}, &TForm1::Savereference1Click);
}

void TForm1::MemoryChanged() {
    Peakhold1->setChecked(Memory.HoldOn());
    const int blocks = Memory.AverageLength();
    Average1->setChecked(blocks > 0);
    Average1->setText(blocks ? QStringLiteral("&Average: %1 blocks").arg(blocks)
                             : QStringLiteral("&Average: off"));
    Freeze1->setChecked(Frozen);
    Clearreference1->setEnabled(Memory.HasReference());
    Savereference1->setEnabled(Memory.HasReference());
    Legend->Refresh(Frozen);
}
