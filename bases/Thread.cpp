/*
 * Runs an overridable entry function on a std::thread and lets other threads ask it to stop and
 * wait for its end. One mutex guards the flags and the thread handle, and a condition variable
 * reports that the entry function has returned. Stopping is cooperative: a request only sets a
 * flag, which the entry function has to poll. A finished thread stays joinable until the next
 * start, stop or destruction joins it.
 */
#include <tarn/Thread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Tarn {

struct Thread::State {
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;
    bool running = false;
    bool stopRequested = false;

    // Joins a thread that has finished its entry function (or waits for it to finish first).
    void JoinIfEnded(std::unique_lock<std::mutex>& lock) {
        if (!running && thread.joinable()) {
            // The handle is moved out under the lock, so no second caller can join the same
            // thread; the join itself runs unlocked.
            std::thread t = std::move(thread);
            lock.unlock();
            t.join();
            lock.lock();
        }
    }
};

Thread::Thread() : state_(std::make_shared<State>()) {}
// A copy gets a state of its own and so starts out with no thread running.
Thread::Thread(const Thread&) : state_(std::make_shared<State>()) {}
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): copies nothing, so self-assignment is safe.
Thread& Thread::operator=(const Thread&) { return *this; }

Thread::~Thread() {
    std::unique_lock lock(state_->mutex);
    state_->stopRequested = true;
    state_->ended.wait(lock, [this] { return !state_->running; });
    state_->JoinIfEnded(lock);
}

int Thread::StartThread() {
    {
        std::unique_lock lock(state_->mutex);
        if (state_->running) return 0;
        state_->JoinIfEnded(lock);
    }
    // Called without the lock, so the hook may query this object without deadlocking.
    if (!OnPreThreadStart()) return 0;
    std::unique_lock lock(state_->mutex);
    // Checked again, since another caller may have started a thread while the lock was free.
    if (state_->running) return 0;
    state_->stopRequested = false;
    state_->running = true;
    std::shared_ptr<State> state = state_;
    try {
        // The new thread needs the mutex to clear running, so it cannot report its end before the
        // handle is stored here.
        state_->thread = std::thread([this, state] {
            OnThreadEntry();
            std::lock_guard guard(state->mutex);
            state->running = false;
            state->ended.notify_all();
        });
    } catch (...) {
        state_->running = false;
        return 0;
    }
    return 1;
}

void Thread::StopThread(unsigned int timeoutMs, int force) {
    std::unique_lock lock(state_->mutex);
    state_->stopRequested = true;
    // On its own thread a wait would never end, so only the request is left.
    if (state_->thread.joinable() && state_->thread.get_id() == std::this_thread::get_id()) return;
    const auto done = [this] { return !state_->running; };
    if (timeoutMs == 0xFFFFFFFFu)
        state_->ended.wait(lock, done);
    else
        state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    // Force does not kill the thread; it extends the wait past the timeout until the entry
    // function returns. Without it, a timeout leaves the thread running and unjoined.
    if (force) state_->ended.wait(lock, done);
    state_->JoinIfEnded(lock);
}

int Thread::IsThreadRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running ? 1 : 0;
}

int Thread::IsStopRequested() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopRequested ? 1 : 0;
}

int Thread::OnPreThreadStart() { return 1; }

}  // namespace Tarn
