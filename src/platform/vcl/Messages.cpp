// SPDX-License-Identifier: GPL-3.0-or-later
// Messages wait between the posting thread and the windows' in a ring of fixed size, and an
// eventfd watched on the windows' thread wakes its loop. Qt's own posted events would take a new
// event from the heap for every message, and their queue grows with its backlog.
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace {

struct Posted {
    TMessageTarget window;
    TMessage message{};
    TWithdrawal withdrawal;
};

class MessageQueue {
public:
    // Far more than the block ring ever has waiting (four blocks, 32 headers at most a stream).
    static constexpr std::size_t Capacity = 512;

    MessageQueue() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    bool Post(const TMessageTarget& window, const TMessage& message, TWithdrawal withdrawal) {
        {
            std::lock_guard lock(mutex);
            if (count == Capacity)
                return false;
            Posted& slot = ring[(first + count) % Capacity];
            slot.window = window;
            slot.message = message;
            slot.withdrawal = std::move(withdrawal);
            ++count;
        }
        Wake();
        return true;
    }

    // The oldest message, taken out of the ring; false when none waits. `more` tells whether
    // others wait behind it.
    bool Take(Posted& out, bool& more) {
        std::lock_guard lock(mutex);
        if (count == 0)
            return false;
        Posted& slot = ring[first];
        out.window = slot.window;
        slot.window.clear();
        out.message = slot.message;
        out.withdrawal = std::move(slot.withdrawal);
        first = (first + 1) % Capacity;
        more = --count > 0;
        return true;
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }
    void Drain() {
        std::uint64_t n;
        [[maybe_unused]] const ssize_t got = read(wake, &n, sizeof n);
    }
    int Descriptor() const { return wake; }

private:
    std::mutex mutex;
    std::array<Posted, Capacity> ring;
    std::size_t first = 0;
    std::size_t count = 0;
    const int wake;
};

MessageQueue& Queue() {
    static MessageQueue queue;
    return queue;
}

void Deliver(Posted& posted) {
    TMessageEvent event(posted.message, std::move(posted.withdrawal));
    if (QObject* window = posted.window.data())
        QCoreApplication::sendEvent(window, &event);
    posted.window.clear();
}

// One message per wake-up: should its window open a message box, the box's loop is woken for the
// messages behind it, as it would be for any posted after.
void DeliverNext() {
    MessageQueue& queue = Queue();
    queue.Drain();
    Posted posted;
    bool more = false;
    if (!queue.Take(posted, more))
        return;
    if (more)
        queue.Wake();
    Deliver(posted);
}

// The watch lives with the application object, on its thread, from its construction on.
void WatchQueue() {
    auto* notifier = new QSocketNotifier(Queue().Descriptor(), QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, &DeliverNext);
}
Q_COREAPP_STARTUP_FUNCTION(WatchQueue)

} // namespace

QEvent::Type TMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TMessageEvent::TMessageEvent(const TMessage& message, TWithdrawal withdrawal)
    : QEvent(EventType()), Message(message), withdrawal(std::move(withdrawal)) {}

TMessageTarget MessageTarget(HWND window) {
    return TMessageTarget(window);
}

BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostWithdrawableMessage(MessageTarget(window), msg, wParam, lParam, nullptr);
}

BOOL PostWithdrawableMessage(const TMessageTarget& window, UINT msg, WPARAM wParam, LPARAM lParam,
                             TWithdrawal withdrawal) {
    if (!window)
        return FALSE;
    return Queue().Post(window, {msg, wParam, lParam, 0}, std::move(withdrawal)) ? TRUE : FALSE;
}

void SendPostedMessages() {
    Posted posted;
    bool more = false;
    while (Queue().Take(posted, more))
        Deliver(posted);
}
