#pragma once
// The bookkeeping of calls that other threads make into a window, the same on every backend;
// only how a call reaches the window thread differs.
//
// A call from another thread is posted to the window and carried out there while the caller
// waits for "done or cancelled". Cancelling releases every waiting caller at once; a posted call
// that was cancelled before it ran is skipped, so nothing runs on the window thread on behalf of
// a caller that has already gone.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

class CrossThreadCalls {
public:
    struct PendingCall {
        bool done = false;
        bool cancelled = false;
    };

    // Guards what follows and the backend's record of whether its window can serve calls.
    std::mutex mutex;
    std::condition_variable released;
    // Set by a permanent cancel; Reopen clears it once `waiting` is 0, so callers released by
    // that cancel never see it cleared.
    bool cancelled = false;
    unsigned waiting = 0;  // callers on other threads waiting in CallLocked
    std::vector<std::shared_ptr<PendingCall>> pending;

    // A caller on another thread, holding `lock` on `mutex` while the window is live: hands the
    // window thread a job through `post` (which returns false when the window cannot take it)
    // and waits until the job ran fn() or the call was cancelled.
    template <class R, class Post, class F>
    R CallLocked(std::unique_lock<std::mutex>& lock, R fallback, Post post, F fn) {
        if (cancelled) {
            return fallback;
        }
        auto call = std::make_shared<PendingCall>();
        // The result lives with the job, which may still run after a cancelled caller left.
        auto result = std::make_shared<R>(fallback);
        pending.push_back(call);
        if (!post([this, call, result, fn]() mutable {
                if (Begin(call)) {
                    *result = fn();
                    Finish(call);
                }
            })) {
            pending.pop_back();
            return fallback;
        }
        ++waiting;
        released.wait(lock, [&] { return call->done || call->cancelled; });
        if (--waiting == 0) {
            released.notify_all();  // Reopen may wait for the last released caller
        }
        return call->done ? *result : fallback;
    }

    // Releases every waiting caller; with `permanently`, later callers return at once too.
    void ReleaseCallers(bool permanently) {
        {
            std::lock_guard lock(mutex);
            cancelled = cancelled || permanently;
            for (const auto& call : pending) {
                call->cancelled = true;
            }
            pending.clear();
        }
        released.notify_all();
    }

    // Window thread, as a new run of the window begins, holding `lock` on `mutex`: the callers
    // the last run's cancel released are on their way out; once they are gone calls are served
    // again.
    void Reopen(std::unique_lock<std::mutex>& lock) {
        released.wait(lock, [this] { return waiting == 0; });
        cancelled = false;
    }

private:
    bool Begin(const std::shared_ptr<PendingCall>& call) {
        std::lock_guard lock(mutex);
        return !call->cancelled;
    }

    void Finish(const std::shared_ptr<PendingCall>& call) {
        {
            std::lock_guard lock(mutex);
            call->done = true;
            pending.erase(std::remove(pending.begin(), pending.end(), call), pending.end());
        }
        released.notify_all();
    }
};

}  // namespace win
