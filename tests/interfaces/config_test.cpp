// The configuration file reader against a table like the interfaces' own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config.h"
#include "error_testing.h"
#include "scratch.h"

namespace {

// The variables the table points into. Their defaults are what a test sees when the file sets
// nothing.
struct settings {
    int16_t ask_margins = 1, ask_size = 1, ask_orientation = 1, ask_file = 0, ask_x = 1;
    double margin[2] = {1.5, 1.125};
    double size[2] = {8.0, 6.25};
    int16_t portrait = 0, landscape = 0;
    char* file = nullptr;
    char letter = '?';
    int16_t number[2] = {0, 0};
};

// A single global, because the table takes its members' addresses at start-up. SetUp resets it by
// assignment, which keeps those addresses valid.
settings s;

// Each row holds a key letter, a type, a switch, a variable and a count of values; the row of
// zeros ends the table.
const config_param table[] = {
    {'o', CFG_DOUBLE, &s.ask_margins, &s.margin[0], 2},
    {'r', CFG_DOUBLE, &s.ask_margins, &s.margin[0], 0},
    {'s', CFG_DOUBLE, &s.ask_size, &s.size[0], 2},
    {'w', CFG_DOUBLE, &s.ask_size, &s.size[0], 0},
    {'p', CFG_INT, &s.ask_orientation, &s.portrait, 0},
    {'l', CFG_INT, &s.ask_orientation, &s.landscape, 0},
    {'f', CFG_STRING, &s.ask_file, &s.file, 1},
    {'c', CFG_CHAR, nullptr, &s.letter, 1},
    {'n', CFG_INT, nullptr, &s.number[0], 2},
    {'x', 9, &s.ask_x, &s.size[0], 1},  // unknown type: values consumed, nothing stored
    {'z', CFG_DOUBLE, &s.ask_x, nullptr, 1},  // no variable: not in the table
    {0, 0, nullptr, nullptr, 0},
};

class Config : public ::testing::Test {
protected:
    void SetUp() override {
        // The reader allocates the string, so it is freed before the reset drops the pointer.
        // Tests call SetUp again between cases.
        free(s.file);
        s = settings{};
    }
    void read(const std::string& contents) {
        write_file("t.cfg", contents);
        char buffer[80];
        // An 80-byte buffer gives the reader pieces of at most 79 characters.
        read_config("t.cfg", table, buffer, sizeof buffer);
    }
    scratch_dir dir;
};

TEST_F(Config, EmptyOrCommentsOnlyChangeNothing) {
    // An empty file, comments and blank lines only, and whitespace that includes a carriage return
    // and a tab.
    for (const char* contents : {"", "; nothing here\n\n   ; more\n", "\r\n\t\n"}) {
        read(contents);
        EXPECT_EQ(s.ask_margins, 1);
        EXPECT_EQ(s.margin[0], 1.5);
        EXPECT_EQ(s.portrait, 0);
    }
}

TEST_F(Config, MissingFileOrNoNameChangesNothing) {
    char buffer[80];
    testing::internal::CaptureStderr();
    read_config("absent.cfg", table, buffer, sizeof buffer);
    read_config(nullptr, table, buffer, sizeof buffer);
    // Neither a missing file nor a null name writes anything on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.margin[0], 1.5);
}

TEST_F(Config, SignSetsSwitchAndValuesFollow) {
    read("-o 1 2\n");
    EXPECT_EQ(s.ask_margins, 0);
    EXPECT_EQ(s.margin[0], 1);
    EXPECT_EQ(s.margin[1], 2);

    SetUp();
    read("-o 1 2 +o");
    EXPECT_EQ(s.ask_margins, 1);
    EXPECT_EQ(s.margin[0], 1);

    SetUp();
    // 'o' still awaits values, so "-1" is read as a value and not as a switch.
    read("+o -1 2\n");  // value tokens are taken as they stand
    EXPECT_EQ(s.margin[0], -1);

    SetUp();
    // Only 's' counts in "+size". "-w" has no values, so it clears ask_size and leaves size alone.
    read("+size 6 4\n-w\n");  // characters after the key letter are ignored
    EXPECT_EQ(s.size[0], 6);
    EXPECT_EQ(s.size[1], 4);
    EXPECT_EQ(s.ask_size, 0);
}

TEST_F(Config, ValuesMaySpreadOverLines) {
    // ';' comments out the rest of a line, and the second value is found on the next line.
    read("; margins\n+s 6.5      ; width\n   5.0      ; height\n-p\n");
    EXPECT_EQ(s.size[0], 6.5);
    EXPECT_EQ(s.size[1], 5.0);
    EXPECT_EQ(s.ask_size, 1);
    EXPECT_EQ(s.portrait, 1);
    EXPECT_EQ(s.ask_orientation, 0);
}

TEST_F(Config, IntegerSwitchWithoutValues) {
    struct {
        const char* text;
        int portrait, ask;
    } cases[] = {{"+p", 1, 1}, {"-p", 1, 0}, {"+p-", 0, 1}, {"-port", 1, 0}, {"-p-", 0, 0}};
    for (const auto& c : cases) {
        SetUp();
        read(c.text);
        EXPECT_EQ(s.portrait, c.portrait) << c.text;
        EXPECT_EQ(s.ask_orientation, c.ask) << c.text;
    }
}

TEST_F(Config, ValueConversions) {
    // The string ends before "\r\n". The char takes the token's first letter. "12abc" stops at the
    // first non-digit and gives 12. Type 9 consumes 99.
    read("-f plot.ps\r\n+c xyz\n+n 12abc -7\n+x 99\n");
    ASSERT_NE(s.file, nullptr);
    EXPECT_STREQ(s.file, "plot.ps");
    EXPECT_EQ(s.ask_file, 0);
    EXPECT_EQ(s.letter, 'x');
    EXPECT_EQ(s.number[0], 12);
    EXPECT_EQ(s.number[1], -7);
    EXPECT_EQ(s.size[0], 8.0) << "an unknown type stores nothing";
    EXPECT_EQ(s.ask_x, 1);

    SetUp();
    // "abc" gives 0.0 and "2x" gives 2.0.
    read("+o abc 2x\n");
    EXPECT_EQ(s.margin[0], 0.0);
    EXPECT_EQ(s.margin[1], 2.0);
}

// Found by fuzzing: a repeated string parameter lost the first copy.  The
// sanitizer pass reports the leak if it comes back.
TEST_F(Config, RepeatedStringParameterKeepsOneCopy) {
    // Each new string replaces the one before, and the last sign sets the switch.
    read("+f first.ps\n+f second.ps -f third.ps\n");
    ASSERT_NE(s.file, nullptr);
    EXPECT_STREQ(s.file, "third.ps");
    EXPECT_EQ(s.ask_file, 0);
}

TEST_F(Config, EndOfFileInsideValues) {
    read("-o 3");
    EXPECT_EQ(s.margin[0], 3);
    EXPECT_EQ(s.margin[1], 1.125);
    SetUp();
    // '+' sets ask_file to 1 even though no value follows.
    read("+f");
    EXPECT_EQ(s.ask_file, 1);
    EXPECT_EQ(s.file, nullptr);
}

TEST_F(Config, LongLinesAreReadInPiecesOf79) {
    // The comment ends at the piece boundary: -p after it is read.
    std::string line = "-o 1 2 ;" + std::string(71, 'x') + "-p\n";
    read(line);
    EXPECT_EQ(s.margin[0], 1);
    EXPECT_EQ(s.portrait, 1);
    EXPECT_EQ(s.ask_orientation, 0);
}

TEST_F(Config, IllegalParameters) {
    struct {
        const char* contents;
        const char* token;
    } cases[] = {
        {"+O 1 2\n", "\\+O"},       {"-o 1 2 3\n", "3"}, {"+z 1\n", "\\+z"},
        {"+\n", "\\+ "},            {"\xff\xfe\n", "\xff\xfe"},
    };
    for (const auto& c : cases) {
        write_file("bad.cfg", c.contents);
        char buffer[80];
        // The tokens are escaped for extended regular expressions, and " ?" allows the space
        // before "in" to be absent.
        std::string pattern = std::string("illegal parameter ") + c.token + " ?in configuration file bad.cfg\n";
        EXPECT_TRUE(ends_run([&] { read_config("bad.cfg", table, buffer, sizeof buffer); }, 1, pattern))
            << c.contents;
    }
}

}  // namespace
