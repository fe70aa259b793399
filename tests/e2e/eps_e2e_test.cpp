// zelkps --eps as documents meet it: Ghostscript's bbox device finds the
// ink inside the bounding box written, within a point of it, and LaTeX
// places the plot upright at the width asked, through latex and dvips and
// through epstopdf and pdflatex.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct box {
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool found = false;
};

// The first %%HiResBoundingBox with numbers (the header's, or the
// trailer's after "(atend)").
box hires_box(const std::string& text) {
    box b;
    for (size_t at = text.find("%%HiResBoundingBox:"); at != std::string::npos;
         at = text.find("%%HiResBoundingBox:", at + 1)) {
        if (sscanf(text.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b.lo[0], &b.lo[1], &b.hi[0],
                   &b.hi[1]) == 4) {
            b.found = true;
            return b;
        }
    }
    return b;
}

// The extent of the ink of a rendered page, in pixels.
struct extent {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
};
extent ink_extent(const grey_image& image) {
    extent e;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (image.pixels[static_cast<size_t>(y) * image.width + x] < 128)
                e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x), e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
    return e;
}

class Eps : public ::testing::Test {
protected:
    run_result zelkps_run(std::vector<std::string> args) {
        return run_program(zelkps, args, "", clean_env(), dir.path());
    }
    run_result tool(const std::string& name, const std::vector<std::string>& args) {
        return run_program(find_tool(name), args, "", {}, dir.path());
    }
    scratch_dir dir;
};

TEST_F(Eps, TheBoundingBoxHoldsTheInkWithinAPoint) {
    const std::string gs = find_tool("gs");
    REQUIRE_TOOL(gs, "Ghostscript");
    write_file(dir.path() + "/knot.dat", read_file(examples + "/knot.dat"));
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"the default picture", {}},
        {"portrait, 4 by 3 inches", {"--orientation", "portrait", "--size", "4in,3in"}},
        {"ticks and a title", {"--ticks", "--title", "A trefoil knot"}},
        {"an accented capital and descenders", {"--ticks", "--utf8", "--title", "Ärger by group (kg/y)"}},
        {"to standard output: the box at the end", {"--output", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--batch", "--quiet", "--eps", "knot.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const bool piped = c.options.size() == 2 && c.options[1] == "-";
        std::string command;
        for (const auto& a : args) command += " '" + a + "'";
        // (Through a pipe, which cannot be written over.)
        const run_result r = piped ? run_program("/bin/sh", {"-c", zelkps + command + " | cat > knot.eps"}, "",
                                                 clean_env(), dir.path())
                                   : zelkps_run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string eps = read_file(dir.path() + "/knot.eps");
        if (piped) {
            EXPECT_NE(eps.find("%%BoundingBox: (atend)"), std::string::npos);
        }
        // Encapsulated: its header, no page set-up, the label comments kept.
        EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
        for (const char* banned : {"statusdict", "setpagedevice", "initgraphics", "erasepage", "90 rotate"})
            EXPECT_EQ(eps.find(banned), std::string::npos) << banned;
        for (const char* kept : {"%StartLabels", "%EndLabels", "%StartGraph", "%EndGraph"})
            EXPECT_NE(eps.find(kept), std::string::npos) << kept;
        const box written = hires_box(eps);
        ASSERT_TRUE(written.found);

        const run_result m = tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "knot.eps"});
        ASSERT_EQ(m.status, 0) << m.err;
        const box measured = hires_box(m.err + m.out);
        ASSERT_TRUE(measured.found) << m.err;
        for (int k = 0; k < 2; k++) {
            // Inside (Ghostscript measures to a tenth of a point)...
            EXPECT_GE(measured.lo[k], written.lo[k] - 0.1) << "axis " << k;
            EXPECT_LE(measured.hi[k], written.hi[k] + 0.1) << "axis " << k;
            // ... and within a point.
            EXPECT_LE(measured.lo[k] - written.lo[k], 1.0) << "axis " << k;
            EXPECT_LE(written.hi[k] - measured.hi[k], 1.0) << "axis " << k;
        }
    }
    // Without --eps, the page as always.
    ASSERT_EQ(zelkps_run({"--batch", "--quiet", "knot.dat"}).status, 0);
    EXPECT_EQ(read_file(dir.path() + "/knot.ps").rfind("%!PS-Adobe-2.0\n%%Creator: ZELK zelkps\n", 0), 0u);
}

TEST_F(Eps, LatexPlacesItUprightAtTheWidthAsked) {
    REQUIRE_TOOL(find_tool("latex"), "LaTeX (texlive-latex-base)");
    REQUIRE_TOOL(find_tool("dvips"), "dvips");
    REQUIRE_TOOL(find_tool("gs"), "Ghostscript");
    write_file(dir.path() + "/knot.dat", read_file(examples + "/knot.dat"));
    // Landscape is the default answer: the picture must still come upright.
    ASSERT_EQ(zelkps_run({"--batch", "--quiet", "--eps", "--ticks", "--title", "A knot", "knot.dat"}).status, 0);
    const box b = hires_box(read_file(dir.path() + "/knot.eps"));
    ASSERT_TRUE(b.found);
    const double aspect = (b.hi[1] - b.lo[1]) / (b.hi[0] - b.lo[0]);
    ASSERT_LT(aspect, 0.9);  // a wide plot: on its side it would be tall

    // 10 cm wide: 283.46 points, pixels at 72 per inch.
    const double wanted = 10 / 2.54 * 72;
    auto check = [&](const std::string& file) {
        grey_image page;
        std::string log;
        ASSERT_TRUE(render_ps(dir.path() + "/" + file, 72, page, log)) << log;
        const extent e = ink_extent(page);
        ASSERT_GE(e.x1, 0) << "nothing inked";
        const double width = e.x1 - e.x0 + 1, height = e.y1 - e.y0 + 1;
        // The ink is the bounding box scaled to the width (within 2 pixels)
        // and upright (its height in the box's proportion).
        EXPECT_NEAR(width, wanted, 3.0);
        EXPECT_NEAR(height / width, aspect, 0.03);
    };

    write_file(dir.path() + "/doc.tex",
               "\\documentclass{article}\n\\usepackage{graphicx}\n\\pagestyle{empty}\n"
               "\\begin{document}\n\\noindent\\includegraphics[width=10cm]{knot.eps}\n\\end{document}\n");
    run_result r = tool("latex", {"-interaction=nonstopmode", "-halt-on-error", "doc.tex"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = tool("dvips", {"-q", "-o", "doc.ps", "doc.dvi"});
    ASSERT_EQ(r.status, 0) << r.err;
    check("doc.ps");

    if (find_tool("epstopdf").empty() || find_tool("pdflatex").empty()) {
        GTEST_SKIP() << "*** epstopdf or pdflatex is not installed: the pdflatex half was SKIPPED ***";
    }
    r = tool("epstopdf", {"knot.eps"});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir.path() + "/pdfdoc.tex",
               "\\documentclass{article}\n\\usepackage{graphicx}\n\\pagestyle{empty}\n"
               "\\begin{document}\n\\noindent\\includegraphics[width=10cm]{knot.pdf}\n\\end{document}\n");
    r = tool("pdflatex", {"-interaction=nonstopmode", "-halt-on-error", "pdfdoc.tex"});
    ASSERT_EQ(r.status, 0) << r.out;
    check("pdfdoc.pdf");
}

}  // namespace
