#include "platform/vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QFocusEvent>

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    // The list is a window of its own, which would take the application's font, not ours.
    view()->setFont(font());
    QComboBox::showPopup();
}

void TComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Focus given back when the window returns to the front or a popup closes is no entry.
    const Qt::FocusReason reason = event->reason();
    if (OnEnter && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        OnEnter();
}
