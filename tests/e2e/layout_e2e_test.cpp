// No text over another, none off the page: zelksvg's pictures of several
// tables (data sets of far-apart ranges, epoch seconds, negative and
// logarithmic axes, a title, a key of many entries, labels at the box's
// corners) from a thousand random views, drawn in this process on the SVG
// device; every text of each file is boxed by the font's own metrics (the
// ones the file asks for) and the boxes are compared.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common.h"
#include "e2e.h"
#include "plot.h"

extern const device_kind device_list[];

namespace {

const device_kind& kind_of(const std::string& program) {
    for (const device_kind* k = device_list; k->program; k++)
        if (program == k->program) return *k;
    throw std::runtime_error("no device " + program);
}

struct text_box {
    int x0, y0, x1, y1;
    std::string text;
};

// The SVG's texts, boxed: <text x="X" y="Y" ...>TEXT</text>, Y the baseline.
std::vector<text_box> texts_of(const std::string& svg) {
    std::vector<text_box> out;
    for (size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        int x = 0, y = 0;
        if (sscanf(svg.c_str() + at, "<text x=\"%d\" y=\"%d\"", &x, &y) != 2) continue;
        const size_t from = svg.find('>', at) + 1, to = svg.find("</text>", from);
        std::string s = svg.substr(from, to - from);
        for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t e; (e = s.find(entity)) != std::string::npos;) s.replace(e, entity.size(), c);
        int box[3];
        vector_text_box(s.c_str(), box);
        out.push_back({x, y - box[1], x + box[0], y + box[2], s});
    }
    return out;
}

struct command {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit command(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "zelksvg");
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

class Layout : public ::testing::Test {
protected:
    scratch_dir dir;
};

TEST_F(Layout, NoTextOverAnotherNorOffThePageFromAThousandViews) {
    // Far-apart ranges: a set near 0 and one near a million, several sets
    // of a grid, so that the key has many entries.
    std::string far, epoch, negative, logs, labels;
    char line[160];
    for (int s = 0; s < 14; s++) {
        for (int i = 0; i < 6; i++) {
            snprintf(line, sizeof line, "%g %g %g\n", s < 7 ? i * 0.01 : 1e6 + i * 1000.0, s * 0.5, std::sin(i + s) * 3);
            far += line;
        }
        far += "\n\n";
    }
    for (int i = 0; i < 40; i++) {
        snprintf(line, sizeof line, "%d %g %g\n", 1700000000 + i * 3600, std::cos(i * 0.3), i * 0.25);
        epoch += line;
    }
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++) {
            snprintf(line, sizeof line, "%g %g %g\n", -100.0 - r * 7, -0.004 * c, -3e-5 * (r * c + 1));
            negative += line;
            snprintf(line, sizeof line, "%g %g %g\n", std::pow(10.0, r * 0.7), 1.0 + c, std::pow(10.0, (r + c) * 0.4));
            logs += line;
        }
        negative += "\n", logs += "\n";
    }
    // Labels at the box's eight corners.
    for (int c = 0; c < 8; c++) {
        snprintf(line, sizeof line, "%d %d %d \"corner %d\"\n", c & 1, (c >> 1) & 1, (c >> 2) & 1, c);
        labels += line;
    }
    write_file("far.dat", far);
    write_file("epoch.dat", epoch);
    write_file("negative.dat", negative);
    write_file("logs.dat", logs);
    write_file("corners.dat", labels);
    const std::vector<std::vector<std::string>> plots = {
        {"far.dat", "--table", "--title", "Two groups far apart"},
        {"epoch.dat", "--table", "--title", "Hourly"},
        {"negative.dat", "--table", "--hidden"},
        {"logs.dat", "--table", "--log", "xz"},
        {"corners.dat", "--table", "-m", "-33", "--title", "Corners of the box", "--key"},
        {"negative.dat", "logs.dat", "--table", "--color-by", "z"},
    };
    std::mt19937 random(32);
    std::uniform_real_distribution<double> around(-180, 180), up(-89, 89);
    int views = 0, texts = 0;
    for (int n = 0; n < 1000; n++) {
        const auto& args = plots[static_cast<size_t>(n) % plots.size()];
        std::vector<std::string> all = args;
        char v[64];
        snprintf(v, sizeof v, "%.1f,%.1f", 90 + up(random), around(random) + 180);
        all.insert(all.end(), {"--view", v, "--batch", "--quiet", "--output", "layout.svg"});
        SCOPED_TRACE(all[0] + " " + all[1] + " --view " + v);
        device svg(kind_of("zelksvg"));
        command c(all);
        const plot p = make_plot(c.argc(), c.argv.data(), svg);
        {
            drawing d(p, svg);
            d.start();
            d.draw_frame();
            d.finish();
        }
        const std::vector<text_box> boxes = texts_of(read_file("layout.svg"));
        const int width = svg.x_pixels, height = svg.y_pixels;
        views++;
        texts += static_cast<int>(boxes.size());
        bool clear = true;
        for (size_t i = 0; i < boxes.size() && clear; i++) {
            const text_box& a = boxes[i];
            if (a.x0 < 0 || a.y0 < 0 || a.x1 > width || a.y1 > height) {
                ADD_FAILURE() << "\"" << a.text << "\" leaves the page: " << a.x0 << "," << a.y0 << " " << a.x1 << ","
                              << a.y1;
                clear = false;
            }
            for (size_t j = i + 1; j < boxes.size() && clear; j++) {
                const text_box& b = boxes[j];
                if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                    ADD_FAILURE() << "\"" << a.text << "\" and \"" << b.text << "\" overlap";
                    clear = false;
                }
            }
        }
        if (!clear) break;  // one view said is enough
    }
    EXPECT_EQ(views, 1000);
    EXPECT_GT(texts, 10 * views);
}

}  // namespace
