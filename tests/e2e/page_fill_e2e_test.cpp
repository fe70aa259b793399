// The picture formats' pages are the plot's own: zelksvg, zelkpdf and
// zelkpng scale and centre the picture, its texts included, so that its
// ink spans at least 90 % of the page's width or height, with equal
// margins on both sides that way; and a PDF placed in a LaTeX document at
// a given width fills that width as nearly.  Pages are rendered by real
// tools (rsvg-convert, pdftoppm, pdflatex) and cairo, and their ink measured.
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct inked {
    int width = 0, height = 0;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;  // the ink's extent
    bool any() const { return x1 >= x0 && y1 >= y0; }
    void take(int x, int y) { x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y); }
};

// A binary grey map's ink (darker than 200 of 255: the box's grey and the
// coloured texts count).
bool pgm_ink(const std::string& path, inked& m) {
    const std::string data = read_file(path);
    std::istringstream in(data);
    std::string magic;
    in >> magic;
    int maximum = 0;
    in >> m.width >> m.height >> maximum;
    in.get();
    const size_t offset = static_cast<size_t>(in.tellg());
    if (magic != "P5" || maximum != 255 || data.size() < offset + static_cast<size_t>(m.width) * m.height) return false;
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++)
            if (static_cast<unsigned char>(data[offset + static_cast<size_t>(y) * m.width + x]) < 200) m.take(x, y);
    return true;
}

// A PNG's ink, on white where it is transparent.
bool png_ink(const std::string& path, inked& m) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        m.width = cairo_image_surface_get_width(s), m.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.width; x++) {
                uint32_t px;
                memcpy(&px, data + y * stride + x * 4, 4);
                const int a = alpha ? static_cast<int>(px >> 24) : 255;
                const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
                // (Premultiplied: over white, a channel is c + 255 - a.)
                const int grey = (r + g + b) / 3 + 255 - a;
                if (grey < 200) m.take(x, y);
            }
    }
    cairo_surface_destroy(s);
    return ok;
}

class PageFill : public ::testing::Test {
protected:
    scratch_dir dir;
    run_result run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"--batch", "--quiet"});
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    // The page of zelksvg's, zelkpdf's or zelkpng's output, rendered.
    bool page_of(const std::string& program, const std::string& file, inked& m) {
        if (program == "zelkpng") return png_ink(dir.path() + "/" + file, m);
        std::string pdf = file;
        if (program == "zelksvg") {
            pdf = file + ".pdf";
            const run_result r = run_program(find_tool("rsvg-convert"), {"-f", "pdf", "-o", pdf, file}, "", {}, dir.path());
            if (r.status != 0) return false;
        }
        const run_result r = run_program(find_tool("pdftoppm"), {"-r", "72", "-gray", pdf, "page"}, "", {}, dir.path());
        return r.status == 0 && pgm_ink(dir.path() + "/page-1.pgm", m);
    }
    void write_data() {
        std::string waves, helix, sets;
        char line[100];
        for (int i = 0; i < 25; i++) {
            for (int j = 0; j < 25; j++) {
                const double x = -3 + 6.0 * i / 24, y = -3 + 6.0 * j / 24;
                snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x, y, std::sin(x) * std::cos(y));
                waves += line;
            }
            waves += "\n";
        }
        for (int i = 0; i <= 200; i++) {
            const double t = i * 0.1;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::cos(t), std::sin(t), t);
            helix += line;
        }
        for (int s = 0; s < 12; s++) {
            for (int i = 0; i < 10; i++) {
                snprintf(line, sizeof line, "%d %d %d\n", i, s, (i * s) % 7);
                sets += line;
            }
            sets += "\n\n";
        }
        write_file(dir.path() + "/waves.dat", waves);
        write_file(dir.path() + "/helix.dat", helix);
        write_file(dir.path() + "/sets.dat", sets);
    }
};

TEST_F(PageFill, ThePictureSpansThePageWithEqualMargins) {
    REQUIRE_TOOL(find_tool("rsvg-convert"), "rsvg-convert (librsvg2-bin)");
    REQUIRE_TOOL(find_tool("pdftoppm"), "pdftoppm (poppler-utils)");
    write_data();
    const std::vector<std::vector<std::string>> plots = {
        {"waves.dat", "--table"},
        {"waves.dat", "--table", "--title", "Waves over the plane", "--color-by", "z"},
        {"helix.dat", "--table"},
        {"sets.dat", "--table", "-o", "4", "-9", "3"},
        {"waves.dat", "--table", "--view", "80,10", "--hidden"},
    };
    for (const std::string program : {"zelksvg", "zelkpdf", "zelkpng"}) {
        for (const auto& args : plots) {
            const std::string ext = program == "zelksvg" ? "svg" : program == "zelkpdf" ? "pdf" : "png";
            SCOPED_TRACE(program + " " + args[0] + " " + args.back());
            std::vector<std::string> all = args;
            all.insert(all.end(), {"--output", "plot." + ext});
            const run_result r = run(program, all);
            ASSERT_EQ(r.status, 0) << r.err;
            inked m;
            ASSERT_TRUE(page_of(program, "plot." + ext, m));
            ASSERT_TRUE(m.any());
            const double across = static_cast<double>(m.x1 - m.x0 + 1) / m.width;
            const double down = static_cast<double>(m.y1 - m.y0 + 1) / m.height;
            EXPECT_GE(std::max(across, down), 0.9) << across << " " << down;
            // Equal margins the way the ink spans most of the page, to two
            // hundredths of it (texts stand on whole units, and the layout
            // of the last round may move one by a step); the other way too,
            // to a few.
            const int left = m.x0, right = m.width - 1 - m.x1, top = m.y0, foot = m.height - 1 - m.y1;
            const bool wide = across >= down;
            EXPECT_LE(std::abs(wide ? left - right : top - foot), 2 + (wide ? m.width : m.height) * 2 / 100)
                << left << " " << right << " " << top << " " << foot;
            EXPECT_LE(std::abs(wide ? top - foot : left - right), 2 + (wide ? m.height : m.width) * 4 / 100)
                << left << " " << right << " " << top << " " << foot;
        }
    }
}

TEST_F(PageFill, APdfInLatexFillsTheWidthItIsGiven) {
    REQUIRE_TOOL(find_tool("pdflatex"), "pdflatex (texlive-latex-base)");
    REQUIRE_TOOL(find_tool("pdftoppm"), "pdftoppm (poppler-utils)");
    write_data();
    // (Plots wider than tall: a tall one fills the page's height.)
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"waves.dat", "--table"}, std::vector<std::string>{"sets.dat", "--table", "--view", "60,30"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--output", "plot.pdf"});
        run_result r = run("zelkpdf", all);
        ASSERT_EQ(r.status, 0) << r.err;
        // 8 cm wide on a page with nothing else on it.
        write_file(dir.path() + "/doc.tex",
                   "\\documentclass{article}\n\\usepackage{graphicx}\n\\pagestyle{empty}\n\\begin{document}\n"
                   "\\noindent\\includegraphics[width=8cm]{plot.pdf}\n\\end{document}\n");
        r = run_program(find_tool("pdflatex"), {"-interaction=batchmode", "-halt-on-error", "doc.tex"}, "", {}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        r = run_program(find_tool("pdftoppm"), {"-r", "254", "-gray", "doc.pdf", "page"}, "", {}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        inked m;
        ASSERT_TRUE(pgm_ink(dir.path() + "/page-1.pgm", m));
        ASSERT_TRUE(m.any());
        // 8 cm at 254 dots an inch: 800 dots.
        const double share = (m.x1 - m.x0 + 1) / 800.0;
        EXPECT_GE(share, 0.9);
        EXPECT_LE(share, 1.0);
    }
}

}  // namespace
