// SPDX-License-Identifier: GPL-3.0-or-later
// Window messages: a driver thread posts one, the window's Dispatch receives it as an event.
#pragma once

#include "platform/windef.h"

#include <QEvent>
#include <QPointer>

#include <atomic>
#include <memory>

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Set by the sender when the messages it posted no longer concern the window.
using TWithdrawal = std::shared_ptr<const std::atomic<bool>>;

// What a window receives for each message, in order, on its own thread.
class TMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit TMessageEvent(const TMessage& message, TWithdrawal withdrawal = nullptr);
    TMessage Message;
    // A withdrawn message is dropped before the window's Dispatch sees it.
    bool Withdrawn() const { return withdrawal && withdrawal->load(std::memory_order_acquire); }

private:
    TWithdrawal withdrawal;
};

// A window as a sender keeps it: a message for a window destroyed before the message is handled
// is dropped. Made on the window's thread; copying it on another allocates nothing.
using TMessageTarget = QPointer<QObject>;
TMessageTarget MessageTarget(HWND window);

// Safe to call from any thread; the message is handled on the window's thread, in order, from the
// event loop (nested ones included). Posting allocates nothing: FALSE when the queue is full.
BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The same, for a sender that may take its message back while it waits in the queue.
BOOL PostWithdrawableMessage(const TMessageTarget& window, UINT msg, WPARAM wParam, LPARAM lParam,
                             TWithdrawal withdrawal);

// On the windows' thread: hands every message posted so far to its window now, as the event loop
// would. For tests, which step a recording without running the loop.
void SendPostedMessages();
