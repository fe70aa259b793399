// A plot is a value: several plots live in one process, each drawn on its
// own device with its own core, step by step in turns, and a plot that
// fails leaves the others and the next one as they would be alone.  Each
// file must be, byte for byte, what its program writes for the same
// command line.
#include <string>
#include <vector>

#include "e2e.h"
#include "error.h"
#include "plot.h"

extern const device_kind device_list[];

namespace {

const device_kind& kind_of(const std::string& program) {
    for (const device_kind* k = device_list; k->program; k++)
        if (program == k->program) return *k;
    throw std::runtime_error("no device " + program);
}

// A command line as main gets it.
struct command {
    std::vector<std::string> words;
    std::vector<char*> argv;
    command(const std::string& program, std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), program);
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

class Plots : public ::testing::Test {
protected:
    scratch_dir dir;
    void SetUp() override {
        write_file("helix.dat", read_file(examples + "/helix.dat"));
        write_file("knot.dat", read_file(examples + "/knot.dat"));
        write_file("wave.csv", "x,y,z\n0,0,0\n1,0,1\n2,1,0\n3,1,1\n\n0,2,0\n1,2,1\n2,3,0\n3,3,1\n");
    }
    // The file its program writes alone for the same arguments (and in
    // `said`, what it says on standard output).
    std::string alone(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                      std::string* said = nullptr) {
        std::vector<std::string> a = args;
        a.back() = "alone-" + out;  // (the arguments end with --output NAME)
        const run_result r = run_program(path_of(program), a, "", {}, dir.path());
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        if (said) *said = r.out;
        return read_file("alone-" + out);
    }
};

TEST_F(Plots, TwoPlotsInTurnsAndAThirdAfterAFailureAreEachAsAlone) {
    const std::vector<std::string> ps_args = {"helix.dat", "-p", "-m", "213", "--batch", "--output", "a.ps"};
    const std::vector<std::string> svg_args = {"wave.csv", "--title", "Wave", "-o", "4", "-7", "6",
                                               "--batch", "--quiet", "--output", "b.svg"};
    const std::vector<std::string> hp_args = {"knot.dat", "-m", "-23", "-33", "--batch", "--quiet", "--output", "c.hp"};

    device ps(kind_of("zelkps")), svg(kind_of("zelksvg"));
    command a("zelkps", ps_args), b("zelksvg", svg_args);
    const plot pa = make_plot(a.argc(), a.argv.data(), ps);
    const plot pb = make_plot(b.argc(), b.argv.data(), svg);
    drawing da(pa, ps), db(pb, svg);
    // Step by step, in turns: each core and device keeps its own state.
    da.start();
    db.start();
    db.draw_frame();
    da.draw_frame();
    db.finish();
    da.finish();
    const std::string report = da.report();

    // A plot that fails on its input ends with an error, not the process.
    {
        device broken(kind_of("zelkpng"));
        command bad("zelkpng", {"missing.dat", "--batch", "--output", "x.png"});
        try {
            const plot p = make_plot(bad.argc(), bad.argv.data(), broken);
            ADD_FAILURE() << "a missing data file was read";
        } catch (const zelk_error& e) {
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.out, "file missing.dat not found\n");
            EXPECT_NE(e.err.find("missing.dat: No such file or directory"), std::string::npos) << e.err;
        }
        command wrong("zelkpng", {"helix.dat", "--batch", "--size", "1,1x", "--output", "y.png"});
        try {
            const plot p = make_plot(wrong.argc(), wrong.argv.data(), broken);
            ADD_FAILURE() << "a wrong --size was taken";
        } catch (const zelk_error& e) {
            EXPECT_EQ(e.status, 2);
        }
        EXPECT_FALSE(file_exists("x.png"));
        EXPECT_FALSE(file_exists("y.png"));
    }
    // A device whose set-up fails while another's output is open: the
    // other's plot is not touched, and nothing of the failed one is left.
    {
        device first(kind_of("zelkli")), second(kind_of("zelkps"));
        command one("zelkli", {"helix.dat", "--batch", "--quiet", "--output", "d.li"});
        command two("zelkps", {"helix.dat", "--batch", "--size", "99,99", "--output", "e.ps"});
        const plot p1 = make_plot(one.argc(), one.argv.data(), first);
        const plot p2 = make_plot(two.argc(), two.argv.data(), second);
        drawing d1(p1, first), d2(p2, second);
        d1.start();
        EXPECT_THROW(d2.start(), zelk_error);  // --size 99,99: no page holds it
        d1.draw_frame();
        d1.finish();
        EXPECT_EQ(read_file("d.li"), alone("zelkli", {"helix.dat", "--batch", "--quiet", "--output", "d.li"}, "d.li"));
    }
    EXPECT_FALSE(file_exists("e.ps"));

    device hp(kind_of("zelkhp"));
    command c("zelkhp", hp_args);
    const plot pc = make_plot(c.argc(), c.argv.data(), hp);
    drawing dc(pc, hp);
    dc.start();
    dc.draw_frame();
    dc.finish();

    std::string said;
    EXPECT_EQ(read_file("a.ps"), alone("zelkps", ps_args, "a.ps", &said));
    // (Nothing was asked: no prompt waits for a line end before it.)
    EXPECT_EQ(said, "output written to alone-a.ps\n" + report) << "the closing report is the program's";
    EXPECT_EQ(read_file("b.svg"), alone("zelksvg", svg_args, "b.svg"));
    EXPECT_EQ(read_file("c.hp"), alone("zelkhp", hp_args, "c.hp"));
}

// One plot drawn on several devices, one after the other, with the
// report's view: each file is what its program draws from that view.
TEST_F(Plots, OnePlotOnSeveralDevices) {
    device svg(kind_of("zelksvg"));
    command a("zelksvg", {"helix.dat", "--batch", "--quiet", "--output", "h.svg"});
    const plot p = make_plot(a.argc(), a.argv.data(), svg);
    drawing d(p, svg);
    d.start();
    d.draw_frame();
    d.finish();
    double view[4];
    d.report_numbers(view);
    for (const char* program : {"zelkpng", "zelkpdf", "zelkps"}) {
        SCOPED_TRACE(program);
        const device_kind& k = kind_of(program);
        const std::string out = std::string("h") + k.extension;
        device other(k);
        device_options options;
        options.ask_nothing = true;
        options.quiet = true;
        options.output = out.c_str();
        drawing dw(p, other);
        other.options = &options;
        dw.start();
        dw.draw_frame();
        dw.finish();
        char numbers[4][32];
        for (int i = 0; i < 4; i++) snprintf(numbers[i], sizeof numbers[i], "%.17g", view[i]);
        // (zelksvg read the file as a table: so must zelkps alone.)
        EXPECT_EQ(read_file(out), alone(program, {"helix.dat", "-o", numbers[0], numbers[1], numbers[2], "-s", numbers[3],
                                                  "--table", "--batch", "--quiet", "--output", out},
                                         out));
    }
}

}  // namespace
