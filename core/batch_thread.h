// Work handed in batches to a thread of its own, done there in the order it
// was handed over, while the caller goes on with the next batch: a long
// run's lines painted or formatted beside the drawing.  One batch waits
// while another is done, so the caller keeps ahead by no more than that.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// On cache lines of its own: the lock and the hand-over are written by
// both threads, and an owner's fields beside them would go back and forth
// between the cores with them (a PNG of a million segments took a third
// longer so).
template <typename T>
class alignas(64) batch_thread {
public:
    batch_thread() = default;
    batch_thread(const batch_thread&) = delete;
    batch_thread& operator=(const batch_thread&) = delete;
    ~batch_thread() { stop(); }

    // Hands `items` over (leaving it empty), to be given to `work` on the
    // thread, which the first batch starts.  After a batch failed, the
    // items are dropped: wait() says why.
    void hand_over(std::vector<T>& items, std::function<void(const std::vector<T>&)> work) {
        if (!worker_.joinable()) {
            work_ = std::move(work);
            worker_ = std::thread([this] { run(); });
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return handed_.empty(); });
        if (failure_) {
            items.clear();
            return;
        }
        handed_.swap(items);
        changed_.notify_all();
    }
    // Waits until every batch handed over is done; throws what the work
    // threw.
    void wait() {
        if (!worker_.joinable()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return handed_.empty() && !busy_; });
        if (failure_) {
            std::exception_ptr f = failure_;
            failure_ = nullptr;
            std::rethrow_exception(f);
        }
    }
    // Ends the thread once its batch is done (a batch still waiting is
    // dropped).  The owner calls it before what the work reads is gone.
    void stop() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

private:
    void run() {
        std::vector<T> taken;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return quit_ || !handed_.empty(); });
            if (quit_) return;
            taken.swap(handed_);
            busy_ = true;
            lock.unlock();
            try {
                work_(taken);
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                lock.unlock();
            }
            taken.clear();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::function<void(const std::vector<T>&)> work_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> handed_;  // handed over, not yet taken
    bool busy_ = false, quit_ = false;
    std::exception_ptr failure_;
};
