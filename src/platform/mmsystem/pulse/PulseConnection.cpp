// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseConnection.h"

#include <pulse/proplist.h>

namespace mmsystem::pulse {

// Disconnect stops and joins the loop thread before the members go, so no callback can run on a
// destroyed connection.
PulseConnection::~PulseConnection() {
    Disconnect();
}

bool PulseConnection::Connect(std::chrono::milliseconds timeout, FailureHandler onFailure,
                              void* user) {
    // Each connect starts from nothing, so a failed attempt never leaves an old loop or context
    // behind.
    Disconnect();
    onFailure_ = onFailure;
    user_ = user;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    // The names under which mixers and patchbays show us.
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quorvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quorvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "quorvane");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quorvane", props);
    pa_proplist_free(props);
    // The loop runs only once the context exists; on either failure Disconnect frees whatever was
    // made, and it copes with a null context.
    if (!context_ || pa_threaded_mainloop_start(loop_) < 0) {
        Disconnect();
        return false;
    }
    bool ready = false;
    {
        Lock lock(*this);
        // Set under the lock and before the connect, so no state change is missed; OnState signals
        // the waiter on each one.
        pa_context_set_state_callback(context_, &OnState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            // The wait ends on READY or on any bad state, so a refused connection returns at once
            // rather than at the deadline; only a real timeout marks the stall.
            WaitUntil(
                [this] {
                    const pa_context_state_t s = pa_context_get_state(context_);
                    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                },
                timeout);
            // The state is read again because a failure also ends the wait.
            ready = Ready();
        }
    }
    if (!ready)
        Disconnect();
    return ready;
}

void PulseConnection::Disconnect() {
    if (!loop_)
        return;
    if (context_) {
        Lock lock(*this);
        // Cleared first, so the state change of our own teardown is never reported through
        // onFailure_.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // Outside the lock's scope: stopping joins the loop thread.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    // A new connection reports failure only after it has itself become ready.
    wasReady_ = false;
}

bool PulseConnection::Ready() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::WaitOperation(pa_operation* op, std::chrono::milliseconds timeout) {
    if (!op)
        return false;
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* user) { static_cast<PulseConnection*>(user)->Signal(); }, this);
    const bool done =
        WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
    // Cancelling keeps a late reply from running its callback on caller data that is gone after
    // the return.
    if (!done)
        pa_operation_cancel(op);
    // Only DONE counts; an operation cancelled on timeout, or by a failing context, gives false.
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return finished;
}

// The timer only wakes a wait at its deadline; WaitUntil then sees the time has passed.
void PulseConnection::OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    static_cast<PulseConnection*>(user)->Signal();
}

void PulseConnection::OnState(pa_context* context, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    const pa_context_state_t s = pa_context_get_state(context);
    if (s == PA_CONTEXT_READY)
        self->wasReady_ = true;
    // Reported once: only after the connection was ready, and wasReady_ is cleared before the
    // call, so a connect that never succeeds reports nothing and later bad states do not repeat
    // it.
    if (!PA_CONTEXT_IS_GOOD(s) && self->wasReady_ && self->onFailure_) {
        self->wasReady_ = false;
        self->onFailure_(self->user_);
    }
    self->Signal();
}

} // namespace mmsystem::pulse
