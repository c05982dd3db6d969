// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <QWidget>

QEvent::Type TMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TMessageEvent::TMessageEvent(const TMessage& message, TWithdrawal withdrawal)
    : QEvent(EventType()), Message(message), withdrawal(std::move(withdrawal)) {}

BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostWithdrawableMessage(window, msg, wParam, lParam, nullptr);
}

BOOL PostWithdrawableMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam,
                             TWithdrawal withdrawal) {
    if (!window)
        return FALSE;
    // postEvent is thread-safe and takes ownership of the event.
    QCoreApplication::postEvent(window,
                                new TMessageEvent({msg, wParam, lParam, 0}, std::move(withdrawal)));
    return TRUE;
}
