// SPDX-License-Identifier: GPL-3.0-or-later
// One client connection to a PulseAudio server on its own threaded main loop. Every wait on the
// loop has a deadline, so no call on the GUI thread can hang on a server that does not answer.
#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>

namespace mmsystem::pulse {

// The bound on one wait for the server: connect, list, open, start.
constexpr std::chrono::milliseconds ServerTimeout{1000};
// How long a server that let one wait time out counts as stalled. One user action makes
// several waits; a server that accepts but does not answer (stopped) would hold each of them.
constexpr std::chrono::milliseconds StallHoldOff{2000};

// Shared by the driver's queries and its streams: after one wait times out, the calls that
// follow within the hold-off answer at once, as if the server were gone, rather than wait too.
class ServerStall {
public:
    using Clock = std::chrono::steady_clock;

    bool Stalled(Clock::time_point now = Clock::now()) const {
        return now.time_since_epoch().count() < until_.load(std::memory_order_relaxed);
    }
    void TimedOut(Clock::time_point now = Clock::now()) {
        until_.store((now + StallHoldOff).time_since_epoch().count(), std::memory_order_relaxed);
    }

private:
    std::atomic<Clock::rep> until_{std::numeric_limits<Clock::rep>::min()};
};

class PulseConnection {
public:
    // Called on the loop thread, once, when a ready connection fails (server gone).
    using FailureHandler = void (*)(void* user);

    PulseConnection() = default;
    // Every wait of this connection that times out marks stall.
    explicit PulseConnection(std::shared_ptr<ServerStall> stall) : stall_(std::move(stall)) {}
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the loop and connects, never spawning a server; false when none answers in time.
    bool Connect(std::chrono::milliseconds timeout, FailureHandler onFailure = nullptr,
                 void* user = nullptr);
    // Disconnects and joins the loop thread; afterwards no callback runs. Idempotent.
    void Disconnect();

    bool Ready() const; // call with the lock held
    pa_context* Context() const { return context_; }
    // Whether the stall given at construction holds; never without one.
    bool Stalled() const { return stall_ && stall_->Stalled(); }
    pa_threaded_mainloop* Loop() const { return loop_; }

    // Wakes a waiter; callbacks that a waiter depends on call this.
    void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // With the lock held: waits until done() holds or the timeout passes.
    template <class Done> bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
        const pa_usec_t deadline =
            pa_rtclock_now() + pa_usec_t(std::chrono::microseconds(timeout).count());
        while (!done()) {
            if (pa_rtclock_now() >= deadline) {
                if (stall_)
                    stall_->TimedOut();
                return false;
            }
            pa_time_event* timer = pa_context_rttime_new(context_, deadline, &OnTimer, this);
            pa_threaded_mainloop_wait(loop_);
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        }
        return true;
    }
    // With the lock held: waits for an operation to finish; cancels it on timeout. Unrefs it.
    bool WaitOperation(pa_operation* op, std::chrono::milliseconds timeout);

    class Lock {
    public:
        explicit Lock(const PulseConnection& c) : loop_(c.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    static void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user);
    static void OnState(pa_context* context, void* user);

    std::shared_ptr<ServerStall> stall_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    FailureHandler onFailure_ = nullptr;
    void* user_ = nullptr;
    bool wasReady_ = false; // loop thread, or under the lock
};

} // namespace mmsystem::pulse
