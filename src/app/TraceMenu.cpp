// SPDX-License-Identifier: GPL-3.0-or-later
// The trace panel's context menu: what a right click on the trace offers, each item with its key.
#include "app/Form1.h"

#include <QMenu>

void TForm1::CreateTraceMenu() {
    TraceMenu = new QMenu(this);
    TraceMenu->addAction(Spectrogram1);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TraceMenu->popup(Panel1->mapToGlobal(at)); });
}
