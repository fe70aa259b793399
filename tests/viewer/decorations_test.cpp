// Ticks, numbers, titles and labels as the viewer lays them out, read back
// from the calls the recording device receives: for each axis the tick
// marks (pen 5), then its numbers (pen 0), then its title (pen 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "plot_testing.h"
#include "recording_device.h"
#include "scratch.h"
#include "viewer.h"

namespace {

struct placed_text {
    int x, y;
    std::string text;
    int pen;
};

struct axis_record {
    std::vector<placed_text> numbers;
    placed_text title{};
    int ticks = 0;
};

struct frame_record {
    std::vector<axis_record> axes;
    std::vector<placed_text> texts;  // every text, with its pen
};

// The frame's calls: after the box (pen 5 lines), each axis's ticks (pen 5
// lines), numbers (pen 0 texts) and title (pen 1 text).
frame_record read_frame() {
    frame_record f;
    int pen = 0, x = 0, y = 0;
    int state = 0;  // 0: outside an axis, 1: its ticks, 2: its numbers
    axis_record current;
    for (const device_call& c : rec.calls) {
        if (c.what == "color") {
            pen = c.a;
            if (pen == 5) state = 1, current = {};  // the box's lines, or an axis's ticks
            if (pen == 0 && state == 1) state = 2;
        } else if (c.what == "move") {
            x = c.a, y = c.b;
        } else if (c.what == "line") {
            if (state == 1 && pen == 5) current.ticks++;
        } else if (c.what == "text") {
            f.texts.push_back({x, y, c.text, pen});
            if (state == 2 && pen == 0) current.numbers.push_back({x, y, c.text, 0});
            if (state == 2 && pen == 1) {
                current.title = {x, y, c.text, 1};
                f.axes.push_back(current);
                state = 0;
            }
        }
    }
    return f;
}

class Decorations : public ::testing::Test {
protected:
    void SetUp() override {
        p.reset();
        recording_reset();
    }
    void TearDown() override {
        p.reset();
        recording_reset();
    }
    // The plot of d.dat (the data) with the options, drawn whole once.
    frame_record draw(const std::string& data, std::vector<std::string> options) {
        write_file("d.dat", data);
        std::vector<std::string> words = {"zelk", "d.dat"};
        for (auto& o : options) words.push_back(o);
        command = std::make_unique<args>(words);
        p = plot_from(*command, recording());
        drawing dw(*p, recording());
        dw.start();
        dw.draw_frame();
        dw.finish();
        return read_frame();
    }
    scratch_dir dir;
    std::unique_ptr<args> command;
    std::unique_ptr<plot> p;
};

std::string helix() {
    std::string s;
    for (int i = 0; i <= 60; i++) {
        char line[80];
        snprintf(line, sizeof line, "%.4f %.4f %.4f\n", std::cos(i * 0.2), std::sin(i * 0.2), i * 0.05);
        s += line;
    }
    return s;
}

// The helix about y = 20: y from 19 to 21.
std::string shifted_helix() {
    std::string s;
    for (int i = 0; i <= 60; i++) {
        char line[80];
        snprintf(line, sizeof line, "%.4f %.4f %.4f\n", std::cos(i * 0.2), 20 + std::sin(i * 0.2), i * 0.05);
        s += line;
    }
    return s;
}

// A number as the axis means it: the title's note (+offset, ×1e-9) applied.
double value_of(const std::string& number, const std::string& title) {
    double v = strtod(number.c_str(), nullptr);
    const size_t open = title.rfind(" (");
    if (open == std::string::npos) return v;
    const std::string note = title.substr(open + 2, title.size() - open - 3);
    if (note[0] == '+' || note[0] == '-') return v + strtod(note.c_str(), nullptr);
    const size_t e = note.find("1e");
    if (e != std::string::npos) return v * std::pow(10.0, atoi(note.c_str() + e + 2));
    return v;
}

TEST_F(Decorations, TicksAreNiceInsideIncreasingAndReadable) {
    // (Ranges of very different lengths are scaled into a cube with -s, as
    // they would be to be read at all.)
    const struct {
        const char* what;
        std::string data;
        std::vector<std::string> options;
        double lo[3], hi[3];
        bool log_z = false;
        bool three = false;  // three numbers or more on every axis, none given way
    } cases[] = {
        {"unit cube", "0 0 0\n1 1 1\n", {}, {0, 0, 0}, {1, 1, 1}},
        {"helix", helix(), {}, {-1, -1, 0}, {1, 1, 3}},
        {"near 1e9, a spread of 100", "1700000000 0 5\n1700000100 1 6\n", {"--table", "-s"}, {1.7e9, 0, 5},
         {1.7e9 + 100, 1, 6}},
        {"1e-9 values", "1e-9 2e-9 0\n5e-9 7e-9 1\n", {"--table", "-s"}, {1e-9, 2e-9, 0}, {5e-9, 7e-9, 1}},
        {"-3..5", "-3 -3 -3\n5 5 5\n", {}, {-3, -3, -3}, {5, 5, 5}},
        {"one flat axis", "0 0 2\n1 1 2\n", {}, {0, 0, 2}, {1, 1, 2}},
        {"six decades on a log axis", "0 0 1\n1 1 1000000\n", {"--log", "z", "-s"}, {0, 0, 1}, {1, 1, 1e6}, true},
        // y from 19 to 21 seen almost along it: a short edge on the page
        // gets a finer step, not two numbers.
        {"a short, foreshortened axis", shifted_helix(), {"-o", "3", "-9", "5"}, {-1, 19, 0}, {1, 21, 3}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::string> options = c.options;
        options.push_back("--ticks");
        const frame_record f = draw(c.data, options);
        ASSERT_EQ(f.axes.size(), 3u);
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE("axis " + std::to_string(k));
            const axis_record& a = f.axes[k];
            const bool flat = c.lo[k] == c.hi[k];
            EXPECT_GE(a.numbers.size() + 1, flat ? 1u : 3u) << "(one number may give way at a corner)";
            if (c.three) {
                EXPECT_GE(a.numbers.size(), 3u);
            }
            EXPECT_LE(a.numbers.size(), 11u);
            EXPECT_EQ(a.ticks >= static_cast<int>(a.numbers.size()), true);
            std::vector<double> values;
            for (const placed_text& n : a.numbers) values.push_back(value_of(n.text, a.title.text));
            const double span = c.hi[k] - c.lo[k];
            for (size_t i = 0; i < values.size(); i++) {
                EXPECT_GE(values[i], c.lo[k] - span * 1e-6 - 1e-300) << a.numbers[i].text;
                EXPECT_LE(values[i], c.hi[k] + span * 1e-6 + 1e-300) << a.numbers[i].text;
                EXPECT_LE(a.numbers[i].text.size(), 7u) << a.numbers[i].text;
                if (i) {
                    EXPECT_GT(values[i], values[i - 1]);
                }
            }
            // Evenly spaced (on a log axis, evenly in the exponent), in steps
            // of 1, 2, 2.5, 3, 4 or 5 times a power of ten.
            if (values.size() >= 3) {
                const bool log = c.log_z && k == 2;
                auto at = [&](size_t i) { return log ? std::log10(values[i]) : values[i]; };
                double step = HUGE_VAL;
                for (size_t i = 1; i < values.size(); i++) step = std::min(step, at(i) - at(i - 1));
                for (size_t i = 1; i < values.size(); i++) {
                    const double r = (at(i) - at(i - 1)) / step;
                    EXPECT_NEAR(r, std::round(r), 1e-6);  // a number left out at a corner leaves a gap of whole steps
                }
                const double p = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
                const double m = step / p;
                bool nice = false;
                for (double q : {1.0, 2.0, 2.5, 3.0, 4.0, 5.0}) nice = nice || std::fabs(m - q) < 1e-6;
                EXPECT_TRUE(nice) << step;
            }
            // The numbers lie along the edge in order: their positions move
            // one way.
            if (a.numbers.size() >= 3) {
                const double dx = a.numbers.back().x - a.numbers.front().x, dy = a.numbers.back().y - a.numbers.front().y;
                for (size_t i = 1; i < a.numbers.size(); i++)
                    EXPECT_GE((a.numbers[i].x - a.numbers[i - 1].x) * dx + (a.numbers[i].y - a.numbers[i - 1].y) * dy, 0);
            }
        }
    }
}

TEST_F(Decorations, TitlesAndLabelsStayOnThePageAndOffEachOther) {
    // A label at each corner of the box: the ones at the edge of the page
    // must move in; none may cover a number or a title.
    const std::string data =
        "0 0 0 origin-corner-label\n1 0 0 east\n1 1 0 north-east-corner\n0 1 0 north\n"
        "0 0 1 top\n1 0 1 top-east-with-a-long-name\n1 1 1 far\n0 1 1 top-north\n";
    const frame_record f = draw(data, {"--ticks", "--title", "A title that is rather long for the page", "--xlabel",
                                       "distance east (km)"});
    const device& d = recording();
    int size[3];
    auto box_of = [&](const placed_text& t, int b[4]) {
        // The recording device has no text_box: the viewer's estimate.
        const int height = std::max(1, d.y_pixels / 45);
        size[0] = static_cast<int>(t.text.size()) * height * 7 / 10, size[1] = height, size[2] = height / 4;
        b[0] = t.x, b[1] = t.y - size[1], b[2] = t.x + size[0], b[3] = t.y + size[2];
    };
    int labels = 0;
    for (size_t i = 0; i < f.texts.size(); i++) {
        int a[4];
        box_of(f.texts[i], a);
        EXPECT_GE(a[0], 0) << f.texts[i].text;
        EXPECT_GE(a[1], 0) << f.texts[i].text;
        EXPECT_LT(a[2], d.x_pixels) << f.texts[i].text;
        EXPECT_LT(a[3], d.y_pixels) << f.texts[i].text;
        if (f.texts[i].pen == 0 && f.texts[i].text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos &&
            f.texts[i].text.find("title") == std::string::npos)
            labels++;
        for (size_t j = 0; j < i; j++) {
            int b[4];
            box_of(f.texts[j], b);
            const bool overlap = a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
            // Data labels may cover each other; nothing else may be covered.
            const bool both_labels = i >= f.texts.size() - 8 && j >= f.texts.size() - 8;
            if (!both_labels) {
                EXPECT_FALSE(overlap) << "\"" << f.texts[i].text << "\" over \"" << f.texts[j].text << "\"";
            }
        }
    }
    EXPECT_EQ(labels, 8);
    EXPECT_EQ(f.axes[0].title.text, "distance east (km)");
}

TEST_F(Decorations, TheClassicPictureUnlessAsked) {
    // Without --ticks on a device that does not draw them by default: the
    // axes' names at their ends and no numbers.
    const frame_record f = draw("0 0 0 a\n1 1 1 b\n", {});
    std::vector<std::string> texts;
    for (const auto& t : f.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z", "a", "b"}));
}

}  // namespace
