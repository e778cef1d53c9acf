// Test helper: what a test's event sinks saw, changed under a lock, with a
// bounded wait for a condition on it. A test derives its own record, with
// the counters and lists its sinks fill, from SinkRecord.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How long a test waits for what its sinks should see.
inline constexpr auto SINK_WAIT_LIMIT = std::chrono::seconds(10);

struct SinkRecord {
    std::mutex lock;
    std::condition_variable changed;

    // Applies change under the lock and wakes the waiters.
    void bump(const std::function<void()>& change)
    {
        std::lock_guard<std::mutex> hold(lock);
        change();
        changed.notify_all();
    }
    void bump(int& counter)
    {
        bump([&] { ++counter; });
    }
    // True once done holds (checked under the lock), false when the limit
    // passed first.
    bool wait(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, SINK_WAIT_LIMIT, done);
    }
};
