// The safety net: for a table of scenarios, every program's complete
// result (exit status, standard output, standard error and every file it
// writes) is compared byte for byte with the one recorded in its
// interface's golden/ folder.  A change to a recorded result must be
// deliberate: record it again (make golden) and say why in the commit.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct scenario {
    const char* name;
    std::vector<std::string> args;   // the data files named here are copied in
    std::vector<std::string> files;  // from tests/golden/data or examples/
    const char* config = "";         // a file of the interface's golden/ folder, or ""
    std::map<std::string, std::string> env = {};
    const char* stdin_file = "";     // data on standard input
};

const std::vector<scenario> scenarios = {
    {"defaults", {"helix.dat"}, {"helix.dat"}},
    {"portrait", {"path.dat"}, {"path.dat"}, "portrait.cfg"},
    {"styles",
     {"pieces.dat", "-b", "-m", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "-11",
      "-12", "-13", "-14", "-15", "-16", "-17", "-18", "-19", "-10"},
     {"pieces.dat"}},
    {"labels", {"labels.dat"}, {"labels.dat"}},
    {"widths", {"pieces.dat", "-m", "111", "212", "313", "F14", "515", "3*A16", "-23"}, {"pieces.dat"}},
    {"drops", {"pieces.dat", "-t", "-m", "12", "-25", "2*213"}, {"pieces.dat"}},
    {"parallel", {"helix.dat", "-p", "-f", "-o", "3", "-4", "2", "-s", "1.5"}, {"helix.dat"}},
    {"files", {"a.dat", "b.dat", "c.dat", "-m", "12", "-23", "34"}, {"a.dat", "b.dat", "c.dat"}},
    {"config", {"path.dat"}, {"path.dat"}, "config.cfg"},
    {"environment",
     {"path.dat", "-m", "-15"},
     {"path.dat"},
     "",
     {{"PLOT_PORT", "port.out"}, {"PLOT_SETUP", "IN;$eX\\n"}, {"PLOTTER", "7"}}},
    {"ranges", {"wave.dat", "-a", "0.05", "-x", "1", "4", "-z", "0"}, {"wave.dat"}},
    {"cube", {"path.dat", "-s"}, {"path.dat"}},
    {"stdin", {"-d"}, {}, "", {}, "path.dat"},
};

std::string data_file(const std::string& name) {
    const std::string golden = source_dir + "/tests/golden/data/" + name;
    return file_exists(golden) ? golden : source_dir + "/examples/" + name;
}

std::set<std::string> names_here() {
    std::set<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || (e->d_name[1] != 0 && e->d_name[1] != '.')) names.insert(e->d_name);
    closedir(d);
    return names;
}

// A PNG is recorded as its size in pixels: its pixels come from the
// rasterizer, whose rounding may follow the processor it runs on (the bytes
// of a PNG are compared run against run on one machine elsewhere).
std::string recorded_form(const std::string& file) {
    if (file.size() < 24 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return file;
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(file[at]) << 24) | (static_cast<unsigned char>(file[at + 1]) << 16) |
               (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
    };
    return "a PNG image of " + std::to_string(be32(16)) + " by " + std::to_string(be32(20)) + " pixels\n";
}

void block(std::string& out, const std::string& head, const std::string& bytes) {
    out += head + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
}

// One run's complete result as one text: the status, the console streams,
// then every file the run made, by name.
std::string run_scenario(const device_entry& p, const scenario& s, const std::string& dir) {
    for (const auto& f : s.files) write_file(f, read_file(data_file(f)));
    std::vector<std::string> args = s.args;
    if (*s.config) {
        write_file("zelk.cfg", read_file(source_dir + "/interfaces/" + p.folder + "/golden/" + s.config));
        args.push_back("&zelk.cfg");
    }
    const std::set<std::string> before = names_here();
    const std::string input =
        *s.stdin_file ? read_file(data_file(s.stdin_file)) : default_answers;
    run_result r = run_program(p.path, args, input, clean_env(s.env), dir);
    std::string result = "status " + std::to_string(r.status) + "\n";
    block(result, "stdout", r.out);
    block(result, "stderr", r.err);
    for (const auto& name : names_here())
        if (!before.count(name)) block(result, "file " + name, recorded_form(read_file(name)));
    return result;
}

// Where two results first differ, as a line of each.
std::string first_difference(const std::string& want, const std::string& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) i++;
    auto line_at = [&](const std::string& s) {
        size_t start = s.rfind('\n', i ? i - 1 : 0);
        start = start == std::string::npos ? 0 : start + 1;
        return s.substr(start, std::min<size_t>(s.find('\n', i) - start, 200));
    };
    return "at byte " + std::to_string(i) + "\n  recorded: " + line_at(want) + "\n  now:      " +
           line_at(got);
}

class Golden : public ::testing::TestWithParam<device_entry> {};

TEST_P(Golden, EveryScenarioGivesTheRecordedResult) {
    const device_entry& p = GetParam();
    const bool record = getenv("ZELK_RECORD_GOLDEN") != nullptr;
    for (const auto& s : scenarios) {
        SCOPED_TRACE(std::string(p.program) + " " + s.name);
        const std::string golden = source_dir + "/interfaces/" + p.folder + "/golden/" +
                                   p.program + "-" + s.name + ".golden";
        if (*s.config && !file_exists(source_dir + "/interfaces/" + p.folder + "/golden/" + s.config))
            continue;  // the interface has no such set-up
        scratch_dir dir;
        const std::string result = run_scenario(p, s, dir.path());
        if (record) {
            mkdir((source_dir + "/interfaces/" + p.folder + "/golden").c_str(), 0755);
            write_file(golden, result);
            continue;
        }
        ASSERT_TRUE(file_exists(golden)) << golden << " was never recorded: make golden";
        const std::string want = read_file(golden);
        EXPECT_TRUE(want == result) << first_difference(want, result);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Golden, ::testing::ValuesIn(file_devices()), device_name);

}  // namespace
