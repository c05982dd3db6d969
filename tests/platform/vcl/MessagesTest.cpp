// SPDX-License-Identifier: GPL-3.0-or-later
// Posted messages reach their windows from the event loop, nested ones included, in the order
// they were posted, and never a window that is gone.
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Notes each message's number with its own name; a handler may run for a message.
class Window : public QWidget {
public:
    explicit Window(int name) : name(name) {}
    std::vector<std::pair<int, UINT>>* log = nullptr;
    std::function<void(UINT)> handler;

protected:
    bool event(QEvent* e) override {
        if (e->type() != TMessageEvent::EventType())
            return QWidget::event(e);
        const UINT msg = static_cast<TMessageEvent*>(e)->Message.Msg;
        log->emplace_back(name, msg);
        if (handler)
            handler(msg);
        return true;
    }

private:
    int name;
};

// Runs the loop until the log holds n messages, as long as that takes within a second.
void RunUntil(const std::vector<std::pair<int, UINT>>& log, std::size_t n) {
    for (int i = 0; i < 100 && log.size() < n; ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

TEST(Messages, ArriveFromAnotherThreadInTheirOrderThroughTheLoop) {
    std::vector<std::pair<int, UINT>> log;
    Window a(1), b(2);
    a.log = b.log = &log;
    std::thread sender([&] {
        for (UINT m = 0; m < 6; ++m)
            EXPECT_TRUE(PostMessageA(m % 3 == 0 ? &b : &a, 0x400 + m, 0, 0));
    });
    sender.join();
    RunUntil(log, 6);
    const std::vector<std::pair<int, UINT>> expected = {{2, 0x400}, {1, 0x401}, {1, 0x402},
                                                        {2, 0x403}, {1, 0x404}, {1, 0x405}};
    EXPECT_EQ(log, expected);
}

TEST(Messages, ALoopNestedInAHandlerTakesTheMessagesBehindIt) {
    std::vector<std::pair<int, UINT>> log;
    Window a(1);
    a.log = &log;
    std::vector<UINT> seenInside;
    a.handler = [&](UINT msg) {
        if (msg != 0x400)
            return;
        // As a message box does: a loop of its own until it is closed.
        QEventLoop box;
        a.handler = [&](UINT inner) {
            seenInside.push_back(inner);
            if (inner == 0x402)
                box.quit();
        };
        box.exec();
    };
    for (UINT m = 0x400; m <= 0x402; ++m)
        PostMessageA(&a, m, 0, 0);
    RunUntil(log, 3);
    EXPECT_EQ(seenInside, (std::vector<UINT>{0x401, 0x402}));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back().second, 0x402u);
}

TEST(Messages, AMessageForAWindowDestroyedMeanwhileIsDropped) {
    std::vector<std::pair<int, UINT>> log;
    Window kept(1);
    kept.log = &log;
    auto gone = std::make_unique<Window>(2);
    gone->log = &log;
    PostMessageA(gone.get(), 0x400, 0, 0);
    PostMessageA(&kept, 0x401, 0, 0);
    gone.reset();
    SendPostedMessages();
    EXPECT_EQ(log, (std::vector<std::pair<int, UINT>>{{1, 0x401}}));
}

TEST(Messages, AFullQueueRefusesAndTakesAgainOnceDelivered) {
    std::vector<std::pair<int, UINT>> log;
    Window a(1);
    a.log = &log;
    int taken = 0;
    while (PostMessageA(&a, 0x400, 0, 0) && taken < 100000)
        ++taken;
    EXPECT_GT(taken, 4);
    EXPECT_LT(taken, 100000) << "the queue never filled";
    SendPostedMessages();
    EXPECT_EQ(log.size(), std::size_t(taken));
    EXPECT_TRUE(PostMessageA(&a, 0x401, 0, 0));
    EXPECT_FALSE(PostMessageA(nullptr, 0x401, 0, 0));
    SendPostedMessages();
    EXPECT_EQ(log.back(), std::make_pair(1, UINT(0x401)));
}

} // namespace
