// Work in two parts at once, with no thread left behind by a failure.
#pragma once

#include <exception>
#include <thread>

// Runs `there` on a thread of its own while `here` runs on the calling one,
// and returns once both have ended.  An exception from either goes on only
// then (this thread's first).  `hurry` is called when `here` fails, before
// waiting for `there`: it may tell the other part to stop early.
template <typename Here, typename There, typename Hurry>
void side_by_side(Here&& here, There&& there, Hurry&& hurry) {
    std::exception_ptr failure;
    std::thread other([&] {
        try {
            there();
        } catch (...) {
            failure = std::current_exception();  // (a fuzzer's end of the program, a failed allocation)
        }
    });
    try {
        here();
    } catch (...) {
        hurry();
        other.join();
        throw;
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
}

template <typename Here, typename There>
void side_by_side(Here&& here, There&& there) {
    side_by_side(here, there, [] {});
}
