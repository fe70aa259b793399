// The Python module's native part: a figure's pieces (numpy arrays) and its
// options (a command line, as the programs take it) drawn by the device of
// one of the programs into a file.  The same library as the programs: the
// request is read by parse_request, the arrays as a table of the same
// numbers, the plot drawn by a drawing.  Nothing is printed (--quiet,
// --batch), and what stops a plot comes back as a Python exception with
// the program's message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "device.h"
#include "error.h"
#include "plot.h"
#include "request.h"

namespace py = pybind11;

extern const device_kind device_list[];

namespace {

const device_kind* kind_named(const std::string& program) {
    for (const device_kind* k = device_list; k->program; k++)
        if (program == k->program) return k;
    return nullptr;
}

// The coordinate's values where the array holds them (float32 or float64,
// any strides): a 1-D array is one row.
array_values values_of(const py::array& a, int64_t rows, int64_t cols) {
    array_values v;
    const bool single = py::isinstance<py::array_t<float>>(a) && a.dtype().itemsize() == 4;
    const bool dbl = py::isinstance<py::array_t<double>>(a) && a.dtype().itemsize() == 8;
    if (!single && !dbl) throw py::type_error("zelk: coordinates must be float32 or float64 arrays");
    if (a.dtype().byteorder() == '>') throw py::type_error("zelk: coordinates must be in the machine's byte order");
    const int64_t size = a.ndim() == 1 ? a.shape(0) : a.ndim() == 2 ? a.shape(0) * a.shape(1) : -1;
    if (size != rows * cols) throw py::value_error("zelk: the coordinate arrays' shapes differ");
    v.data = a.data();
    v.single = single;
    if (a.ndim() == 1) {
        v.row_step = 0;
        v.col_step = a.strides(0);
    } else {
        v.row_step = a.strides(0);
        v.col_step = a.strides(1);
    }
    return v;
}

// The message without the program's name in front ("python3: "), as the
// exception's text.
std::string message_of(const zelk_error& e) {
    std::string m = e.err.empty() ? e.out : e.err;
    const std::string prefix = std::string(program_invocation_short_name) + ": ";
    if (m.compare(0, prefix.size(), prefix) == 0) m.erase(0, prefix.size());
    // (Without the program's usage that follows some messages.)
    const size_t usage = m.find("\n\n");
    if (usage != std::string::npos) m.resize(usage);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
}

// The devices' shared code keeps some things process-wide (the open
// outputs and their temporary names, the console's setting, the labels'
// font): one drawing reaches a device at a time.  (Reading the arrays and
// laying out the scene go on side by side.)
std::mutex& device_turn() {
    static std::mutex m;
    return m;
}

struct failure {
    int status = 0;
    bool drawing = false;  // while the device wrote its output
    std::string message;
};

// Draws the pieces with the program's device into its output (named in
// `args`).  `pieces`: (x, y, z, rows, cols, columns) tuples.
void render(const std::string& program, const std::vector<std::string>& args, const py::list& pieces) {
    const device_kind* kind = kind_named(program);
    if (!kind || !kind->extension) throw py::value_error("zelk: no program " + program + " writes files");
    std::vector<array_piece> parts;
    for (const py::handle& h : pieces) {
        const py::tuple t = py::reinterpret_borrow<py::tuple>(h);
        if (t.size() != 6) throw py::type_error("zelk: a piece is (x, y, z, rows, cols, columns)");
        array_piece p;
        p.rows = t[3].cast<int64_t>();
        p.cols = t[4].cast<int64_t>();
        p.columns = t[5].cast<bool>();
        if (p.rows < 0 || p.cols < 0) throw py::value_error("zelk: a piece's shape is negative");
        p.x = values_of(t[0].cast<py::array>(), p.rows, p.cols);
        p.y = values_of(t[1].cast<py::array>(), p.rows, p.cols);
        p.z = values_of(t[2].cast<py::array>(), p.rows, p.cols);
        parts.push_back(p);
    }
    const array_data arrays{parts.data(), parts.size()};
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    failure failed;
    {
        // The arrays stay alive: the caller holds them in `pieces`.
        py::gil_scoped_release unlocked;
        // The device is made and ended in its turn too (its end abandons an
        // output it never finished).
        std::unique_lock<std::mutex> turn(device_turn());
        std::optional<device> d(std::in_place, *kind);
        turn.unlock();
        try {
            request r = parse_request(static_cast<int>(words.size()), argv.data(), *d);
            // Never a question, never a line on standard output.
            r.options.ask_nothing = true;
            r.options.quiet = true;
            r.table = true;
            r.files.clear();
            r.arrays = &arrays;
            check_request(r, *d);
            const plot p = make_plot(std::move(r), *d);
            turn.lock();
            failed.drawing = true;
            drawing dw(p, *d);
            dw.core.quiet = true;
            dw.start();
            remember_first_view(dw.view);
            dw.draw_frame();
            dw.finish();
        } catch (const zelk_error& e) {
            failed.status = e.status == 0 ? EXIT_USAGE : e.status;
            failed.message = message_of(e);
        } catch (const std::bad_alloc&) {
            failed.status = -1;
        }
        if (!turn.owns_lock()) turn.lock();
        d.reset();
    }
    if (failed.status == -1) throw std::bad_alloc();
    if (failed.status == 0) return;
    // A wrong option, or data that make no plot: ValueError; an output
    // that cannot be written: OSError.
    if (failed.status == EXIT_FAILED && failed.drawing) {
        PyErr_SetString(PyExc_OSError, failed.message.c_str());
        throw py::error_already_set();
    }
    throw py::value_error(failed.message);
}

}  // namespace

PYBIND11_MODULE(_zelk, m) {
    m.doc() = "ZELK's drawing library: numpy arrays plotted by the programs' devices";
    m.def(
        "devices",
        [] {
            std::vector<std::pair<std::string, std::string>> out;
            for (const device_kind* k = device_list; k->program; k++)
                if (k->extension) out.emplace_back(k->program, k->extension);
            return out;
        },
        "The programs that write files, and their files' extensions.");
    m.def(
        "long_options",
        [] {
            // name, its value's form ("": none; "[...]": optional), and the set-up it needs (0: every program)
            std::vector<std::tuple<std::string, std::string, unsigned>> out;
            size_t count = 0;
            const long_option* table = long_options(count);
            for (size_t i = 0; i < count; i++)
                out.emplace_back(table[i].name, table[i].value ? table[i].value : "", table[i].needs);
            return out;
        },
        "The programs' long options: (name, value form or \"\", set-up needed).");
    m.def(
        "takes",
        [](const std::string& program, const std::string& option) {
            const device_kind* kind = kind_named(program);
            if (!kind) return false;
            size_t count = 0;
            const long_option* table = long_options(count);
            for (size_t i = 0; i < count; i++)
                if (option == table[i].name) return (table[i].needs & kind->cls->setup) == table[i].needs;
            return false;
        },
        "Whether the program takes this long option.");
    m.def("render", &render, py::arg("program"), py::arg("args"), py::arg("pieces"),
          "Draws the pieces with the program's device; args: its command line (the output named in it).");
}
