// zelk writes files: `zelk FILE --output plot.EXT` draws the plot with no
// screen and no questions on the device whose extension the name has, and
// the file is byte for byte the one the matching program writes with
// --batch and the same options (a PDF's creation date aside).
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string zelk = path_of("zelk");

// A file's bytes, its creation date (a PDF's, to the second) blanked.
std::string without_date(std::string bytes) {
    const std::string key = "/CreationDate (";
    const size_t at = bytes.find(key);
    if (at != std::string::npos) {
        const size_t end = bytes.find(')', at);
        for (size_t i = at + key.size(); i < end; i++) bytes[i] = '0';
    }
    return bytes;
}

// Every format zelk writes: each device's extension, and .eps.
struct format {
    std::string extension;  // ".svg"
    std::string program;    // the matching program
    std::vector<std::string> own;  // what that program needs to write it (--eps)
    bool modern;            // reads tables and asks nothing by default
};
std::vector<format> formats() {
    std::vector<format> out;
    for (const device_entry& d : file_devices()) {
        const std::string p = d.program;
        const bool modern = p == "zelksvg" || p == "zelkpdf" || p == "zelkpng";
        out.push_back({d.extension, p, {}, modern});
        if (p == "zelkps") out.push_back({".eps", p, {"--eps"}, false});
    }
    return out;
}

class Output : public ::testing::Test {
protected:
    run_result run(const std::string& program, const std::vector<std::string>& args) {
        return run_program(program, args, "", clean_env(), dir.path());
    }
    scratch_dir dir;
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Output, EveryFormatIsTheMatchingProgramsFile) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    // A gnuplot-style table (a comment, two scans) read the modern way.
    write_file("scans.dat", "# x y z\n0 0 0\n1 0 1\n2 0 0\n\n0 1 1\n1 1 2\n2 1 1\n");
    // The observer (-o), a projection, styles: options as any program takes them.
    const std::vector<std::vector<std::string>> option_sets = {
        {"helix.dat", "-o", "3", "-4", "2", "-p", "-m", "213"},
        {"scans.dat", "--title", "scans", "-s", "1.5"},
    };
    for (const format& f : formats()) {
        for (const auto& options : option_sets) {
            SCOPED_TRACE(f.extension + " " + options[0]);
            const run_result mine = run(zelk, joined(options, {"--output", "mine" + f.extension}));
            ASSERT_EQ(mine.status, 0) << mine.err;
            EXPECT_EQ(mine.err, "");
            // The printer programs read tables as zelk does when told to.
            std::vector<std::string> theirs_args = joined({"--batch"}, f.own);
            if (!f.modern) theirs_args.push_back("--table");
            theirs_args = joined(theirs_args, joined(options, {"--output", "theirs" + f.extension}));
            const run_result theirs = run(path_of(f.program), theirs_args);
            ASSERT_EQ(theirs.status, 0) << theirs.err;
            EXPECT_EQ(without_date(read_file("mine" + f.extension)), without_date(read_file("theirs" + f.extension)));
            // The same report, for the file's name.
            std::string said = theirs.out;
            said.replace(said.find("theirs"), 6, "mine");
            EXPECT_EQ(mine.out, said);
        }
        // Read as the printer programs read (--classic): the printer program's
        // own default.
        SCOPED_TRACE(f.extension + " --classic");
        ASSERT_EQ(run(zelk, {"helix.dat", "--classic", "--output", "mine" + f.extension}).status, 0);
        ASSERT_EQ(run(path_of(f.program),
                      joined(joined({"--batch", "--classic"}, f.own), {"helix.dat", "--output", "theirs" + f.extension}))
                      .status,
                  0);
        EXPECT_EQ(without_date(read_file("mine" + f.extension)), without_date(read_file("theirs" + f.extension)));
    }
}

TEST_F(Output, StandardOutputTakesTheFormatNamed) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    for (const format& f : formats()) {
        SCOPED_TRACE(f.extension);
        ASSERT_EQ(run(zelk, {"helix.dat", "--output", "file" + f.extension}).status, 0);
        const run_result piped = run(zelk, {"helix.dat", "--output", "-", "--format", f.extension.substr(1)});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(without_date(piped.out), without_date(read_file("file" + f.extension)));
        // (What else is said goes to standard error.)
        EXPECT_NE(piped.err.find("last viewpoint was"), std::string::npos);
    }
}

TEST_F(Output, TheFormatAloneNamesTheFileAfterTheData) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    const run_result r = run(zelk, {"helix.dat", "--format", "svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("helix.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(r.out.rfind("output written to helix.svg\n", 0), 0u) << r.out;
    // --format wins over the name's extension.
    ASSERT_EQ(run(zelk, {"helix.dat", "--format", "ps", "--output", "plot.out"}).status, 0);
    EXPECT_EQ(read_file("plot.out").rfind("%!PS-Adobe", 0), 0u);
}

TEST_F(Output, AFormatNoDeviceWritesIsAWrongCommandLine) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"helix.dat", "--output", "plot.gif"}, "zelk: --output plot.gif: zelk writes .ps, .eps,"},
        {{"helix.dat", "--output", "plot"}, "zelk: --output plot: zelk writes"},
        {{"helix.dat", "--format", "bmp", "--output", "plot.svg"}, "zelk: --format bmp: zelk writes"},
        {{"helix.dat", "--output", "-"}, "zelk: --output -: say the format with --format"},
        // An option of another format's program.
        {{"helix.dat", "--output", "plot.svg", "--dpi", "300"}, "zelk: --dpi is not an option of zelk"},
        // A file's option without a file.
        {{"helix.dat", "--size", "4,3"}, "zelk: --size is an option of the files zelk writes: give --output FILE too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const run_result r = run(zelk, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_FALSE(file_exists("plot.svg") || file_exists("plot.gif") || file_exists("plot"));
    }
}

TEST_F(Output, TheFilesOptionsAreThoseOfTheirProgram) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    // zelkpng's resolution and size in pixels.
    const run_result r = run(zelk, {"helix.dat", "--output", "plot.png", "--dpi", "50", "--size", "300px,200px"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = read_file("plot.png");
    ASSERT_GT(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 300);
    EXPECT_EQ(be32(20), 200);
    // zelkps's page, answered on the command line, asked by nobody.
    ASSERT_EQ(run(zelk, {"helix.dat", "--output", "plot.ps", "--orientation", "portrait"}).status, 0);
    EXPECT_NE(read_file("plot.ps").find("% portrait orientation"), std::string::npos);
    // The help lists them.
    const run_result help = run(zelk, {"--help"});
    EXPECT_NE(help.out.find("--output FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--format EXT"), std::string::npos);
    EXPECT_NE(help.out.find("--dpi N"), std::string::npos);
}

// A run that asks nothing starts standard output with its first line (no
// prompt waits for a line end), and says a refused output file in one
// line on standard error, nothing on standard output.
TEST_F(Output, NoEmptyFirstLineAndARefusalIsOneLineOnStandardError) {
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    for (const char* program : {"zelksvg", "zelkpng"}) {
        const run_result r = run(path_of(program), {"helix.dat", "--size", "4,3"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("output written to helix.", 0), 0u) << r.out;
    }
    const struct {
        std::string program;
        std::vector<std::string> args;
    } refused[] = {
        {"zelksvg", {"helix.dat", "--output", "nodir/x.svg"}},
        {"zelk", {"helix.dat", "--output", "nodir/x.svg"}},
        {"zelkps", {"helix.dat", "--batch", "--output", "nodir/x.svg"}},
    };
    for (const auto& c : refused) {
        const run_result r = run(path_of(c.program), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.program + ": can't open output file nodir/x.svg: No such file or directory\n");
    }
}

}  // namespace
