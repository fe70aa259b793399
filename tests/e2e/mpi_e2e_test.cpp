// zelkpng-mpi under mpirun: the picture of several processes is zelkpng's
// byte for byte, and a process that cannot read its share of the points
// ends the run on every process, with an error and no file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string zelkpng = path_of("zelkpng");
const std::string zelkpng_mpi = std::string(BUILD_DIR) + "/programs/zelkpng-mpi";

// mpirun as the tests run it: as root too, more processes than cores, and
// no leak report from MPI's own start-up in a sanitizer build.
const std::map<std::string, std::string> mpi_env = {
    {"OMPI_ALLOW_RUN_AS_ROOT", "1"},
    {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"},
    {"ASAN_OPTIONS", "detect_leaks=0"},
};

run_result mpirun(int ranks, const std::vector<std::string>& command) {
    std::vector<std::string> a = {"--oversubscribe", "-n", std::to_string(ranks)};
    a.insert(a.end(), command.begin(), command.end());
    return run_program(find_tool("mpirun"), a, "", mpi_env);
}

// An .npy file of n points (a knot wound on a torus, with a fourth column),
// as numpy writes one: float32 row after row, or float64 column after column.
constexpr size_t header_bytes = 128;
void write_npy(const std::string& name, int n, bool float64_columns) {
    char dict[160];
    snprintf(dict, sizeof dict, "{'descr': '%s', 'fortran_order': %s, 'shape': (%d, 4), }",
             float64_columns ? "<f8" : "<f4", float64_columns ? "True" : "False", n);
    std::string h = dict;
    while (10 + h.size() + 1 < header_bytes) h += ' ';
    h += '\n';
    std::string file = std::string("\x93NUMPY\x01\x00", 8);
    file += static_cast<char>(h.size() & 255);
    file += static_cast<char>(h.size() >> 8);
    file += h;
    std::vector<double> p(static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; i++) {
        const double t = i * 0.0021, r = 2 + std::cos(3 * t) + 0.05 * std::sin(97 * t);
        const double v[4] = {r * std::cos(2 * t), r * std::sin(2 * t), std::sin(3 * t), t};
        for (int k = 0; k < 4; k++) p[float64_columns ? k * n + i : i * 4 + k] = v[k];
    }
    for (double v : p) {
        if (float64_columns) {
            file.append(reinterpret_cast<const char*>(&v), 8);
        } else {
            const float f = static_cast<float>(v);
            file.append(reinterpret_cast<const char*>(&f), 4);
        }
    }
    write_file(name, file);
}

class Mpi : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_tool("mpirun").empty()) GTEST_SKIP() << "mpirun is not installed (scripts/install-test-tools.sh installs it)";
        write_npy("rows.npy", 30000, false);
        write_npy("columns.npy", 30000, true);
    }
    scratch_dir dir;
};

TEST_F(Mpi, OneTwoOrThreeProcessesDrawZelkpngsPictureByteForByte) {
    struct row {
        const char* file;
        std::vector<std::string> options;
        std::vector<int> ranks;
    } rows[] = {
        {"rows.npy", {"--density"}, {1, 2, 3}},
        {"columns.npy", {"--density", "log", "-o", "3", "-9", "4"}, {2}},
    };
    for (const row& r : rows) {
        std::vector<std::string> a = {"--batch", "--output", "one.png"};
        a.insert(a.end(), r.options.begin(), r.options.end());
        a.push_back(r.file);
        const run_result one = run_program(zelkpng, a);
        ASSERT_EQ(one.status, 0) << one.err;
        const std::string picture = read_file("one.png");
        ASSERT_GT(picture.size(), 1000u);
        for (int n : r.ranks) {
            std::vector<std::string> m = {zelkpng_mpi, "--batch", "--output", "many.png"};
            m.insert(m.end(), r.options.begin(), r.options.end());
            m.push_back(r.file);
            const run_result many = mpirun(n, m);
            ASSERT_EQ(many.status, 0) << n << " processes: " << many.err;
            EXPECT_TRUE(read_file("many.png") == picture) << r.file << " on " << n << " processes";
            // The closing report once, from the process that wrote it.
            size_t reports = 0;
            for (size_t at = many.out.find("last viewpoint"); at != std::string::npos;
                 at = many.out.find("last viewpoint", at + 1))
                reports++;
            EXPECT_EQ(reports, 1u) << many.out;
            EXPECT_EQ(many.out.substr(many.out.find("last viewpoint")), one.out.substr(one.out.find("last viewpoint")));
        }
    }
}

TEST_F(Mpi, AProcessThatCannotReadItsShareEndsTheRunOnEveryProcessWithNoFile) {
    for (int n : {2, 3}) {
        // Reads from the last process's share on fail (its rows start at
        // 30000 (n - 1) / n, 16 bytes a row): its first read is refused.
        const long long from = static_cast<long long>(header_bytes) + 30000LL * (n - 1) / n * 16;
        const run_result r = mpirun(n, {FAIL_READS, std::to_string(from), zelkpng_mpi, "--batch", "--density",
                                        "--output", "many.png", "rows.npy"});
        EXPECT_NE(r.status, 0) << n;
        EXPECT_FALSE(file_exists("many.png")) << n;
        // Said by each process: the one that could not read, and each other.
        auto times = [&](const std::string& s) {
            int k = 0;
            for (size_t at = r.err.find(s); at != std::string::npos; at = r.err.find(s, at + 1)) k++;
            return k;
        };
        EXPECT_EQ(times("rows.npy: its share of the points cannot be read: Input/output error"), 1) << r.err;
        EXPECT_EQ(times("rows.npy: another process could not read its share of the points; nothing is drawn"), n - 1)
            << r.err;
    }
}

TEST_F(Mpi, OnlyDensitiesOfBinaryDataAreDrawn) {
    write_file("t.txt", "1 2 3\n4 5 6\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--batch", "rows.npy"}, {"--batch", "--density", "t.txt"}}) {
        std::vector<std::string> m = {zelkpng_mpi};
        m.insert(m.end(), args.begin(), args.end());
        const run_result r = mpirun(2, m);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("draws densities of binary data"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists("rows.png"));
        EXPECT_FALSE(file_exists("t.png"));
    }
}

}  // namespace
