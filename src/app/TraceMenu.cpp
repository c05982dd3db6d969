// SPDX-License-Identifier: GPL-3.0-or-later
// The trace panel's context menu, a right click on the trace: a group of items per feature, each
// item naming its key. The keys belong to the window, so they work with the menu closed.
#include "app/Form1.h"

#include <QMenu>

#include <initializer_list>

void TForm1::CreateTraceMenu() {
    TraceMenu = new QMenu(this);
    // Each group apart from the one before it.
    for (void (TForm1::*group)() : {&TForm1::AddSpectrogramItems}) {
        if (!TraceMenu->isEmpty())
            TraceMenu->addSeparator();
        (this->*group)();
    }
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TraceMenu->popup(Panel1->mapToGlobal(at)); });
}
