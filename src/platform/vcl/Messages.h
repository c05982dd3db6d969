// SPDX-License-Identifier: GPL-3.0-or-later
// Window messages as Qt events: a driver thread posts one, the window's Dispatch receives it.
#pragma once

#include "platform/windef.h"

#include <QEvent>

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

// Safe to call from any thread; the message is handled on the window's thread, in order.
BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The same, for a sender that may take its message back while it waits in the queue.
BOOL PostWithdrawableMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam,
                             TWithdrawal withdrawal);
