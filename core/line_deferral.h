// A long run of lines drawn on a thread of their own: the caller projects
// and clips the next lines while the device formats and writes the last
// ones (a hard copy's million segments are otherwise one core's work).
//
// While it lasts, the device's class is one whose `line` hands the lines
// over, and whose every other entry first waits until the lines handed over
// are drawn and then calls the device's own: whatever the caller draws, the
// device gets its calls in their order, one at a time.  Only a device that
// allows it (device_class::defer_lines) is deferred.
#pragma once

#include <vector>

#include "batch_thread.h"
#include "device.h"

class line_deferral {
public:
    // Defers d's lines when `on` and the device allows it.
    line_deferral(device& d, bool on);
    line_deferral(const line_deferral&) = delete;
    line_deferral& operator=(const line_deferral&) = delete;
    // Gives the device its class back; lines not yet drawn are dropped (the
    // drawing is being abandoned: finish() was not reached).
    ~line_deferral();
    // Draws every line handed over and gives the device its class back;
    // throws what the device's `line` threw.
    void finish();

    // (For the class's entries.)
    void push(int x0, int y0, int x1, int y1) {
        batch_.push_back({x0, y0, x1, y1});
        if (batch_.size() == BATCH) hand_over();
    }
    void push(const int* xy, size_t n);
    void drain();
    const device_class* real() const { return real_; }
    struct proxy;

private:
    struct queued {
        int x0, y0, x1, y1;
    };
    static constexpr size_t BATCH = 4096;
    void hand_over();
    void stop();

    device& d_;
    const device_class* real_ = nullptr;  // null: not deferring
    proxy* proxy_ = nullptr;
    alignas(64) std::vector<queued> batch_;  // not yet handed over (on a cache line of the caller's own)
    batch_thread<queued> worker_;
};
