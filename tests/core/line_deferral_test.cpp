// Lines deferred to a thread of their own: the device gets every call in
// the order it was made, the lines on the other thread, its class back at
// the end, and an error in a line at the caller's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "line_deferral.h"

namespace {

struct call_log {
    std::vector<std::string> calls;
    long lines_elsewhere = 0;  // lines drawn on a thread that is not the caller's
    std::thread::id caller = std::this_thread::get_id();
    long throw_at = -1, lines = 0;
};

call_log& log_of(device& d) { return *static_cast<call_log*>(d.state); }

void log_line(device& d, int x0, int y0, int x1, int y1) {
    call_log& l = log_of(d);
    if (l.lines++ == l.throw_at) throw std::runtime_error("disk full");
    l.lines_elsewhere += std::this_thread::get_id() != l.caller;
    l.calls.push_back("l " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                      std::to_string(y1));
}
void log_colour(device& d, int pen) { log_of(d).calls.push_back("c " + std::to_string(pen)); }
void log_move(device& d, int x, int y) { log_of(d).calls.push_back("m " + std::to_string(x) + " " + std::to_string(y)); }
void log_text(device& d, const char* s) { log_of(d).calls.push_back(std::string("t ") + s); }
void log_box(device& d, const char* s, int box[3]) {
    log_of(d).calls.push_back(std::string("b ") + s);
    box[0] = 7, box[1] = 2, box[2] = 1;
}

// The device, and the same device without leave to defer its lines.
constexpr device_class deferring{
    .name = "log",
    .hardcopy = 1,
    .create = [] { return static_cast<void*>(new call_log); },
    .destroy = [](void* s) { delete static_cast<call_log*>(s); },
    .set_color = log_colour,
    .move = log_move,
    .line = log_line,
    .text = log_text,
    .text_box = log_box,
    .defer_lines = 1,
};
const device_kind deferring_kind{"log", ".log", "LOG.CFG", &deferring};

constexpr device_class immediate = [] {
    device_class c = deferring;
    c.defer_lines = 0;
    return c;
}();
const device_kind immediate_kind{"log", ".log", "LOG.CFG", &immediate};

// A picture's calls: runs of lines, with colours, texts and a text's box
// between them; the same calls made straight to the device's class.  Some
// of the lines are handed over many at once where the class takes them so
// (runs of one, of more than a batch of the deferral, and between).
std::vector<std::string> draw(device& d, std::vector<std::string>* expected) {
    std::vector<std::string> want;
    std::vector<int> run;
    size_t runs = 0;
    auto hand_over = [&] {
        if (run.empty()) return;
        d.cls->lines(d, run.data(), run.size() / 4);
        run.clear();
        runs++;
    };
    for (int i = 0; i < 200000; i++) {
        if (i % 30000 == 0 || i % 70001 == 5) hand_over();  // (the lines before them first)
        if (i % 30000 == 0) {
            d.cls->set_color(d, i / 30000);
            want.push_back("c " + std::to_string(i / 30000));
        }
        if (i % 70001 == 5) {
            int box[3];
            d.cls->text_box(d, "x", box);
            EXPECT_EQ(box[0], 7);
            d.cls->move(d, i, 1);
            d.cls->text(d, "label");
            want.insert(want.end(), {"b x", "m " + std::to_string(i) + " 1", "t label"});
        }
        if (d.cls->lines && (i / 20000) % 2) {
            run.insert(run.end(), {i, i + 1, i + 2, i + 3});
            static constexpr size_t sizes[] = {1, 37, 5000, 4095};
            if (run.size() / 4 == sizes[runs % 4]) hand_over();
        } else {
            hand_over();
            d.cls->line(d, i, i + 1, i + 2, i + 3);
        }
        want.push_back("l " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " +
                       std::to_string(i + 3));
    }
    hand_over();
    if (expected) *expected = want;
    return want;
}

TEST(LineDeferral, EveryCallInItsOrderTheLinesElsewhere) {
    device d(deferring_kind);
    std::vector<std::string> want;
    {
        line_deferral deferred(d, true);
        EXPECT_NE(d.cls, &deferring);
        EXPECT_EQ(d.cls->fill, nullptr) << "an entry the device lacks must stay missing";
        EXPECT_NE(d.cls->text_box, nullptr);
        EXPECT_NE(d.cls->lines, nullptr) << "the lines are taken many at once too";
        draw(d, &want);
        deferred.finish();
        EXPECT_EQ(d.cls, &deferring);
    }
    EXPECT_EQ(log_of(d).calls, want);
    EXPECT_GT(log_of(d).lines_elsewhere, 100000) << "the lines were not drawn on a thread of their own";
}

TEST(LineDeferral, OnlyWhereAskedAndAllowed) {
    for (const bool allowed : {false, true}) {
        device d(allowed ? deferring_kind : immediate_kind);
        line_deferral deferred(d, !allowed);  // asked for where not allowed, not asked for where allowed
        EXPECT_EQ(d.cls, allowed ? &deferring : &immediate);
        for (int i = 0; i < 10000; i++) d.cls->line(d, i, 0, 0, 0);
        deferred.finish();
        EXPECT_EQ(log_of(d).lines_elsewhere, 0);
        EXPECT_EQ(log_of(d).calls.size(), 10000u);
    }
}

TEST(LineDeferral, ALineThatFailsIsSaidAtTheCallers) {
    device d(deferring_kind);
    log_of(d).throw_at = 100000;
    EXPECT_THROW(
        {
            line_deferral deferred(d, true);
            draw(d, nullptr);
            deferred.finish();
        },
        std::runtime_error);
    EXPECT_EQ(d.cls, &deferring);
    // The lines before the failing one were all drawn, in order.
    const std::vector<std::string>& calls = log_of(d).calls;
    long lines = 0;
    for (const std::string& c : calls) lines += c[0] == 'l';
    EXPECT_GE(lines, 100000 - 4096);
}

// A drawing abandoned (the caller's own error): the class comes back, and
// nothing waits for ever.
TEST(LineDeferral, AbandonedMidway) {
    device d(deferring_kind);
    try {
        line_deferral deferred(d, true);
        for (int i = 0; i < 50000; i++) d.cls->line(d, i, 0, 0, 0);
        throw std::runtime_error("key pressed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(d.cls, &deferring);
    const std::vector<std::string>& calls = log_of(d).calls;
    for (size_t i = 0; i < calls.size(); i++) ASSERT_EQ(calls[i], "l " + std::to_string(i) + " 0 0 0");
}

}  // namespace
