// The table reader, then tables drawn through the core into the recording
// device, with properties of the reading and of the picture checked, not
// only that nothing crashes:
//   - a reading that fails after any number of bytes (a disk's EIO) gives
//     what the whole reading gives up to there, and says it failed;
//   - a file read in two halves at once (as files past 8 MB are) gives the
//     points, holes, counts and grid of one reading;
//   - a grid whose values have holes (NaN, empty, text, infinite, missing)
//     keeps its rows and columns, its holes held in their places;
//   - every point of every data file reaches the picture: each point of a
//     line is one device line (its dot or its segment), each grid edge one,
//     whether the files are held, packed from the first reading to the
//     drawing, or read a second time to be drawn (in two halves first, past
//     a size made small here), and whether a file is moved away between the
//     readings; a file changed between them is drawn as first read when its
//     points were packed, and otherwise ends the run with status 1.
// Input: settings (a line of --columns, a line of flags, a line with the
// byte a reading fails after), NUL, the first file, NUL, a second file.
// Flags: a for automatic abscissas, m for --max-points 3, g for --grid, h
// for --hidden, r for --mesh rows; c checks the picture's lines (parallel
// projection at half scale, no frame, so that every line lies inside);
// G makes the first file a grid from its bytes; v moves the first file
// away between the readings, w appends to the second meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "fuzz_support.h"
#include "plot_testing.h"
#include "recording_device.h"
#include "table.h"
#include "viewer.h"

namespace {

// A point as the reader gave it.
struct entry {
    double x, y, z;
    uint8_t marks;
    std::string label;
    bool operator==(const entry& o) const {
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        return same(x, o.x) && same(y, o.y) && same(z, o.z) && marks == o.marks && label == o.label;
    }
};

class collect : public table_sink {
public:
    std::vector<entry> entries;
    scan_runs runs;
    void point(const table_point& p) override {
        // Every byte of the label is read, so that AddressSanitizer checks
        // the label lies where the reader says.
        entries.push_back({p.x, p.y, p.z, p.marks, p.label ? std::string(p.label, p.label_length) : ""});
        runs.add(p.marks);
    }
};

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "property broken: %s\n", what);
    abort();
}

// A stream that gives `bytes` of `text` and then fails as a disk does
// (or ends, when the text is shorter).
struct failing_stream {
    std::string text;
    size_t at = 0, fail_after = 0;
};
ssize_t failing_read(void* cookie, char* buffer, size_t size) {
    auto* s = static_cast<failing_stream*>(cookie);
    if (s->at >= s->fail_after) {
        if (s->at >= s->text.size()) return 0;
        errno = EIO;
        return -1;
    }
    const size_t n = std::min({size, s->fail_after - s->at, s->text.size() - s->at});
    memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}

// The reader alone: one reading, a failing one, and one in halves.
void check_reader(const std::string& text, const table_options& o, size_t fail_after) {
    collect whole;
    table_summary summary;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f) return;
    if (run_to_end([&] { read_table(f, "t.dat", o, whole, summary, true); }) != -1) {
        fclose(f);
        return;  // (the reading ended the run: a wrong --columns)
    }
    fclose(f);
    if (summary.read_error) broken("a memory file gave a read error");
    int64_t points = 0, holes = 0;
    for (const entry& e : whole.entries) ((e.marks & MARK_HOLE) ? holes : points)++;
    if (points != summary.points || holes != summary.holes) broken("the counts are not the points and holes given");
    for (const entry& e : whole.entries)
        if ((e.marks & MARK_HOLE) ? !(std::isnan(e.x) && std::isnan(e.y) && std::isnan(e.z))
                                  : !(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)))
            broken("a hole with values, or a point without");

    // A read error after fail_after bytes: what came before it, and no more.
    failing_stream s{text, 0, fail_after};
    FILE* g = fopencookie(&s, "r", cookie_io_functions_t{failing_read, nullptr, nullptr, nullptr});
    if (g) {
        setvbuf(g, nullptr, _IOFBF, 7);  // (small reads: the error comes mid-line)
        collect part;
        table_summary partial;
        bool ok = true;
        if (run_to_end([&] { ok = read_table(g, "t.dat", o, part, partial, true); }) == -1) {
            // A reading stopped by --max-points may end before the failing
            // byte, and then has no error to say.
            const bool stopped_early = o.max_points && summary.points >= o.max_points;
            if (fail_after < text.size() && !stopped_early && (ok || partial.read_error != EIO))
                broken("a read error was not said");
            if (stopped_early && !partial.read_error && part.entries.size() != whole.entries.size())
                broken("a reading stopped short without an error");
            if (fail_after >= text.size() && (!ok || partial.read_error)) broken("a whole reading said an error");
            if (part.entries.size() > whole.entries.size()) broken("a failed reading gave more than the whole");
            for (size_t i = 0; i < part.entries.size(); i++)
                if (!(part.entries[i] == whole.entries[i])) broken("a failed reading is not the whole's start");
            if (fail_after >= text.size() && part.entries.size() != whole.entries.size())
                broken("a whole reading through a stream is not the whole");
        }
        fclose(g);
    }

    // In two to five parts, through one descriptor (any size is large
    // enough here).
    if (o.max_points || o.auto_abscissa) return;
    write_text("halves.dat", text);
    FILE* h = fopen("halves.dat", "r");
    if (!h) return;
    table_options small = o;
    small.halves_from = 1;
    std::vector<collect> sinks(2 + text.size() % 4);
    std::vector<table_sink*> to;
    for (collect& c : sinks) to.push_back(&c);
    table_summary all;
    int parts = 0;
    if (run_to_end([&] { parts = read_table_in_parts(h, "t.dat", small, to, all); }) == -1 && parts) {
        std::vector<entry> joined;
        for (int k = 0; k < parts; k++) {
            joined.insert(joined.end(), sinks[static_cast<size_t>(k)].entries.begin(),
                          sinks[static_cast<size_t>(k)].entries.end());
            if (k) sinks[0].runs.join(sinks[static_cast<size_t>(k)].runs);
        }
        if (all.read_error) broken("a file on disk gave a read error");
        if (!(joined == whole.entries)) broken("the parts did not give what one reading gives");
        if (all.points != summary.points || all.holes != summary.holes || all.data_sets != summary.data_sets)
            broken("the parts did not count what one reading counts");
        int64_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        const bool g1 = whole.runs.grid(r1, c1), g2 = sinks[0].runs.grid(r2, c2);
        if (g1 != g2 || r1 != r2 || c1 != c2) broken("the parts did not find one reading's grid");
    }
    fclose(h);
}

// A grid of rows x cols from the bytes: values, and holes of every kind,
// in one of the separators and line ends, perhaps under a header.
struct built_grid {
    std::string text;
    int rows = 0, cols = 0, holes = 0;
};
built_grid build_grid(const std::string& bytes) {
    auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    built_grid g;
    g.rows = 2 + static_cast<int>(byte(0) % 7);
    g.cols = 2 + static_cast<int>(byte(1) % 7);
    const char sep = " ,;\t"[byte(2) % 4];
    const char* const ends[] = {"\n", "\r\n", "\r"};
    const std::string end = ends[byte(3) % 3];
    if (byte(4) % 2) g.text += std::string("x") + sep + "y" + sep + "height" + end;
    size_t at = 5;
    for (int r = 0; r < g.rows; r++) {
        if (r) g.text += end;  // a blank line between scans
        for (int c = 0; c < g.cols; c++) {
            const unsigned b = byte(at++);
            std::string z = std::to_string(b);
            bool missing = false;
            if (b % 5 == 0) {
                g.holes++;
                switch ((b / 5) % 5) {
                    case 0: z = "NaN"; break;
                    case 1: z = ""; break;  // empty (with blanks between: a missing field)
                    case 2: z = "x1"; break;
                    case 3: z = "-inf"; break;
                    default: missing = true; break;
                }
            }
            g.text += std::to_string(r) + sep + std::to_string(c);
            if (!missing) g.text += sep + z;
            g.text += end;
        }
    }
    return g;
}

bool has(const std::string& flags, char c) { return flags.find(c) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 3);
    const std::vector<std::string> settings = words(part[0], 3);
    const std::string columns = settings.size() > 0 ? settings[0] : "";
    const std::string flags = settings.size() > 1 ? settings[1] : "";
    const size_t fail_after = settings.size() > 2 ? strtoul(settings[2].c_str(), nullptr, 10) : part[1].size() / 2;
    const bool abscissas = has(flags, 'a'), limit = has(flags, 'm');
    built_grid grid;
    if (has(flags, 'G')) {
        grid = build_grid(part[1]);
        part[1] = grid.text;
    }

    table_options o;
    o.columns = columns;
    o.auto_abscissa = abscissas;
    o.max_points = limit ? 3 : 0;
    check_reader(part[1], o, fail_after);

    // The whole way: options, the first reading, the drawing.
    const bool two = !part[2].empty();
    write_text("t1.dat", part[1]);
    if (two) write_text("t2.dat", part[2]);
    unlink("moved.dat");
    std::string args_text = "--table\n";
    if (!columns.empty()) args_text += "--columns\n" + columns + "\n";
    if (abscissas) args_text += "-a\n";
    if (limit) args_text += "--max-points\n3\n";
    if (has(flags, 'g')) args_text += "--grid\n";
    if (has(flags, 'h')) args_text += "--hidden\n";
    if (has(flags, 'r')) args_text += "--mesh\nrows\n";
    const bool count = has(flags, 'c');
    if (count) args_text += "-p\n-s\n0.5\n-f\n--no-ticks\n";
    args_text += two ? "t1.dat\nt2.dat" : "t1.dat";
    arguments args(args_text, {});
    recording_reset();
    std::unique_ptr<plot> p;
    if (run_to_end([&] {
            request r = parse_request(args.argc(), args.argv.data(), recording());
            check_request(r, recording());
            // (Files past the size read in parts of some 64 bytes, two to
            // sixteen: any but the smallest here.)
            r.halves_from = 64;
            r.part_bytes = 64;
            p = plot_of(std::move(r), recording());
        }) != -1)
        return 0;
    const plot_data& v = p->data;

    // A built grid is found whole, whatever its holes.
    if (has(flags, 'G') && !two && !abscissas && !limit && columns.empty()) {
        if (v.grid_rows != grid.rows || v.grid_cols != grid.cols) broken("a grid with holes lost its shape");
        int held_holes = 0;
        for (int i = 0; i < v.n; i++) held_holes += std::isnan(v.z[i]);
        if (held_holes != grid.holes) broken("a grid's holes are not held in their places");
    }

    // The picture, expected from each file read on its own.
    std::vector<entry> all;
    if (count) {
        table_summary running;
        running.abscissa = p->req.abscissa_start;
        collect each;
        for (const char* name : {"t1.dat", "t2.dat"}) {
            if (std::string(name) == "t2.dat" && !two) break;
            FILE* f = fopen(name, "r");
            if (!f) return 0;
            const bool ok = read_table(f, name, table_reading(p->req), each, running, true);
            fclose(f);
            if (!ok) return 0;
        }
        all = each.entries;
        if (running.points != v.points) broken("the run's count is not its files'");
    }
    const bool read_again = v.streamed && !v.packed.holding();
    if (has(flags, 'v') && rename("t1.dat", "moved.dat") != 0) return 0;
    if (has(flags, 'w') && two) {
        FILE* f = fopen("t2.dat", "a");
        if (f) fputs("1 2 3\n", f), fclose(f);
    }
    const int status = run_to_end([&] {
        drawing dw(*p, recording());
        dw.start();
        dw.draw_frame();
        dw.finish();
    });
    if (has(flags, 'w') && two && read_again) {
        if (status != 1) broken("a file changed between its readings was drawn");
        return 0;
    }
    if (status != -1) broken("a picture of files left alone was not drawn");
    if (!count || status != -1 || has(flags, 'h') || has(flags, 'g')) return 0;
    // Only data whose every coordinate is of a moderate size: the device's
    // integers hold their picture.  (Past about 1e15 a double no longer
    // holds a unit's step, and beside such a coordinate the box's smaller
    // sides are lost in the view's arithmetic: the picture can then run
    // past the window, and its lines are not all drawn.)
    for (const entry& e : all)
        if (!(e.marks & MARK_HOLE) && !(std::fabs(e.x) < 1e12 && std::fabs(e.y) < 1e12 && std::fabs(e.z) < 1e12))
            return 0;
    long want = 3;  // the axes
    // Every surface draws its mesh lines between real points; every other
    // point is one line.
    std::vector<bool> in_surface(all.size(), false);
    auto real = [&](size_t i) { return !(all[i].marks & MARK_HOLE); };
    for (const surface_grid& g : p->sc.surfaces) {
        const size_t rows = static_cast<size_t>(g.rows), cols = static_cast<size_t>(g.cols), at = static_cast<size_t>(g.first);
        if (at + rows * cols > all.size()) broken("a surface reaches past the points");
        const mesh_lines mesh = p->sc.mesh;
        for (size_t r = 0; r < rows; r++)
            for (size_t c = 0; c < cols; c++) {
                const size_t i = at + r * cols + c;
                in_surface[i] = true;
                if ((mesh == mesh_lines::both || mesh == mesh_lines::rows) && c + 1 < cols) want += real(i) && real(i + 1);
                if ((mesh == mesh_lines::both || mesh == mesh_lines::cols) && r + 1 < rows) want += real(i) && real(i + cols);
            }
    }
    for (size_t i = 0; i < all.size(); i++) want += !in_surface[i] && real(i);
    const long got = static_cast<long>(rec.lines().size());
    if (got != want) {
        fprintf(stderr, "%ld lines drawn, %ld wanted\n", got, want);
        broken("not every point reached the picture");
    }
    return 0;
}
