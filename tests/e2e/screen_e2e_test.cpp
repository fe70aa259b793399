// zelk in a real terminal: tmux runs it in a detached session of a fixed
// size, the tests press keys with send-keys and read the screen with
// capture-pane, waiting for the frame count of the status row (never for a
// fixed time).
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

const std::string zelk = path_of("zelk");

class tmux_session {
public:
    // Starts `command` (run by sh in `dir`) in a session of cols by rows cells.
    tmux_session(const std::string& dir, const std::string& command, int cols, int rows)
        : socket_("zelk-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
        tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows),
              "cd '" + dir + "' && " + command});
        tmux({"set-option", "-g", "remain-on-exit", "on"});
    }
    ~tmux_session() { tmux({"kill-server"}); }

    run_result tmux(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-L", socket_, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(tool(), all, "", {{"TMUX", "<unset>"}});
    }
    std::vector<std::string> screen() {
        std::vector<std::string> lines;
        std::string text = tmux({"capture-pane", "-p"}).out;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    std::string all_text() {
        std::string s;
        for (const auto& l : screen()) s += l + "\n";
        return s;
    }
    // The screen with all that scrolled off it.
    std::string history() { return tmux({"capture-pane", "-p", "-S", "-"}).out; }
    std::string status() {
        auto lines = screen();
        return lines.empty() ? "" : lines.back();
    }
    void keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }
    std::string show(const std::string& format) { return tmux({"display-message", "-p", format}).out; }
    // Waits (at most 10 s) until `done` holds for the screen's text.
    bool wait_for(const std::function<bool(const std::string&)>& done) {
        for (int i = 0; i < 1000; i++) {
            if (done(all_text())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool wait_for_frame(int n) {
        const std::string mark = "frame " + std::to_string(n);
        return wait_for([&](const std::string&) {
            const std::string s = status();
            return s.size() >= mark.size() && s.compare(s.size() - mark.size(), mark.size(), mark) == 0;
        });
    }
    static std::string tool() {
        static const std::string path = find_tool("tmux");
        return path;
    }

private:
    std::string socket_;
    static inline int counter_ = 0;
};

// The picture rows, without the status row.
std::vector<std::string> picture(std::vector<std::string> lines) {
    if (!lines.empty()) lines.pop_back();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

int braille_cells(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i + 2 < text.size(); i++)
        if (static_cast<unsigned char>(text[i]) == 0xe2 && (static_cast<unsigned char>(text[i + 1]) & 0xfc) == 0xa0)
            n++;
    return n;
}

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOL(tmux_session::tool(), "tmux");
        write_file("helix.dat", read_file(examples + "/helix.dat"));
    }
    std::string command(const std::string& args = "helix.dat") {
        return "LANG=C.UTF-8 exec '" + zelk + "' " + args;
    }
    // zelk with a shell left after it (so that the terminal's state can be
    // seen after zelk ends, and Ctrl-C typed at zelk does not end it),
    // writing zelk's process id to zelk.pid and its status to zelk.status.
    // `inner` runs in the shell that becomes zelk (ulimit), `outer` in the
    // one left after it, before the terminal's modes are noted.
    std::string command_then_shell(const std::string& args = "helix.dat", const std::string& inner = "",
                                   const std::string& outer = "") {
        write_file("zelk.sh", "echo $$ > zelk.pid\n" + inner + "\nLANG=C.UTF-8 exec '" + zelk + "' " + args + "\n");
        return "trap : INT; " + outer + "stty -a > stty.before; sh zelk.sh; echo $? > zelk.status; "
               "stty -a > stty.after; sleep 60";
    }
    int zelk_pid() { return std::stoi(read_file("zelk.pid")); }
    // Waits until the zelk of command_then_shell has ended, and checks
    // that the terminal's modes are as they were before it.
    bool wait_for_zelk_end(tmux_session& t) {
        const bool ended = t.wait_for([&](const std::string&) {
            const std::string pid = read_file("zelk.pid");
            return !pid.empty() && kill(std::stoi(pid), 0) != 0 && !read_file("stty.after").empty();
        });
        EXPECT_EQ(read_file("stty.after"), read_file("stty.before")) << "the terminal's modes";
        return ended;
    }
    scratch_dir dir;
};

TEST_F(Screen, TurnsAroundWithTheArrowKeys) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
    const std::string first = t.all_text();
    const auto first_picture = picture(t.screen());
    EXPECT_GT(braille_cells(first), 200) << first;
    EXPECT_NE(first.find("top of helix"), std::string::npos) << "labels as text";
    EXPECT_NE(t.status().find("after data is plotted, type 'Q'"), std::string::npos) << t.status();
    EXPECT_NE(t.status().find("viewpoint (7.17, -12.42, 3.59)  scale 1.00"), std::string::npos);
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "1 0\n") << "the alternate screen, no cursor";

    t.keys({"Right"});
    ASSERT_TRUE(t.wait_for_frame(2));
    EXPECT_NE(picture(t.screen()), first_picture);
    EXPECT_NE(t.status().find("viewpoint (10.14, -10.14, 3.59)"), std::string::npos) << t.status();

    // Twelve steps of just under 15 degrees: the opposite side.
    for (int i = 0; i < 11; i++) t.keys({"Right"});
    ASSERT_TRUE(t.wait_for_frame(13));
    EXPECT_NE(t.status().find("viewpoint (-7.17, 12.42, 3.59)"), std::string::npos) << t.status();
    // And back the other way, with the other arrow encoding (Ctrl-S is Left too).
    for (int i = 0; i < 12; i++) t.keys({"C-s"});
    ASSERT_TRUE(t.wait_for_frame(25));
    EXPECT_EQ(picture(t.screen()), first_picture) << "back where it started";
    EXPECT_NE(t.status().find("viewpoint (7.17, -12.42, 3.59)"), std::string::npos) << t.status();
}

// Ticks and numbers by default, and a label beyond ASCII as itself.
TEST_F(Screen, NumbersAndLettersBeyondAscii) {
    write_file("cities.dat", "0 0 0 Zürich\n0.5 0 1\n1 1 1 東京\n");
    tmux_session t(dir.path(), command("cities.dat"), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
    const std::string text = t.all_text();
    EXPECT_NE(text.find("Zürich"), std::string::npos) << text;
    EXPECT_NE(text.find("東京"), std::string::npos) << text;
    EXPECT_NE(text.find("0.5"), std::string::npos) << "tick numbers\n" << text;
}

TEST_F(Screen, StepsAndTheHelpScreen) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    const auto scene = picture(t.screen());
    t.keys({"+", "?"});
    ASSERT_TRUE(t.wait_for_frame(2));
    const std::string help = t.all_text();
    EXPECT_NE(help.find("--- Status ---"), std::string::npos) << help;
    EXPECT_NE(help.find("60.00 degrees  (default * 4.00)"), std::string::npos) << help;
    EXPECT_NE(help.find("<press any key to continue>"), std::string::npos);
    t.keys({"x"});  // any key leaves it
    ASSERT_TRUE(t.wait_for_frame(3));
    EXPECT_EQ(t.all_text().find("--- Status ---"), std::string::npos);
    EXPECT_EQ(picture(t.screen()), scene) << "the same scene again";
}

TEST_F(Screen, AResizeDrawsWhatAFreshStartDraws) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    t.tmux({"resize-window", "-x", "80", "-y", "24"});
    ASSERT_TRUE(t.wait_for_frame(2)) << t.all_text();
    const auto resized = picture(t.screen());
    tmux_session fresh(dir.path(), command(), 80, 24);
    ASSERT_TRUE(fresh.wait_for_frame(1));
    EXPECT_EQ(resized, picture(fresh.screen())) << "no stale dots";
    EXPECT_EQ(t.screen().size(), 24u);
}

// A key of no meaning is said on the status line; no file is written.
TEST_F(Screen, IllegalKeysAreSaidOnTheStatusLine) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    t.keys({"F11", "k"});
    ASSERT_TRUE(t.wait_for([](const std::string& text) {
        return text.find("key 'k' does nothing; ? for help") != std::string::npos;
    })) << t.all_text();
    t.keys({"Up"});
    ASSERT_TRUE(t.wait_for_frame(2));
    EXPECT_FALSE(file_exists("debug"));
}

TEST_F(Screen, QuitGivesTheScreenBackWithTheReport) {
    // (The classic reader: the report's numbers are those of zelkps's view.)
    tmux_session t(dir.path(), command_then_shell("helix.dat --classic"), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    t.keys({"Right", "q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n") << "the main screen and its cursor";
    const std::string text = t.history();
    EXPECT_NE(text.find("last viewpoint was (10.140784, -10.140788, 3.585309),\nscale factor 1.000000\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(braille_cells(text), 0) << "the picture went with the alternate screen";
}

// The report gives every option that draws the view shown last: pasted
// back, the projection and the frame are as the keys left them.  The
// start's hint is on the status line until the first key only.
TEST_F(Screen, TheReportGivesTheViewsOptions) {
    tmux_session t(dir.path(), command_then_shell("helix.dat --classic"), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    EXPECT_NE(t.status().find("after data is plotted"), std::string::npos) << t.status();
    t.keys({"p"});
    ASSERT_TRUE(t.wait_for_frame(2));
    EXPECT_EQ(t.status().find("after data is plotted"), std::string::npos) << t.status();
    EXPECT_NE(t.status().find("parallel projection (-p)"), std::string::npos) << t.status();
    t.keys({"f"});
    ASSERT_TRUE(t.wait_for_frame(3));
    EXPECT_NE(t.status().find("no frame (-f)"), std::string::npos) << "the last thing said: " << t.status();
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    const std::string text = t.history();
    EXPECT_NE(text.find("last viewpoint was (7.170618, -12.41988, 3.585309),\nscale factor 1.000000\n"
                        "view options: -o 7.170618 -12.41988 3.585309 -s 1.000000 -p -f\n"),
              std::string::npos)
        << text;
    // The options draw that view: zelkps given them reports the same numbers.
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    const run_result r = run_program(zelkps, {"helix.dat", "--batch", "-o", "7.170618", "-12.41988", "3.585309", "-s",
                                              "1.000000", "-p", "-f", "--output", "v.ps"},
                                     "", clean_env(), dir.path());
    EXPECT_NE(r.out.find("last viewpoint was (7.170618, -12.41988"), std::string::npos) << r.out;  // (-12.419880: its digits)
}

TEST_F(Screen, SignalsGiveTheScreenBackToo) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        for (const char* f : {"zelk.pid", "stty.before", "stty.after"}) remove(f);
        tmux_session t(dir.path(), command_then_shell(), 100, 30);
        ASSERT_TRUE(t.wait_for_frame(1));
        kill(std::stoi(read_file("zelk.pid")), sig);
        ASSERT_TRUE(wait_for_zelk_end(t));
        EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n") << "the main screen and its cursor";
        EXPECT_NE(t.history().find("last viewpoint was (7.170618, -12.419876, 3.585309),\n"
                                   "scale factor 1.000000\n"),
                  std::string::npos)
            << t.history();
    }
}

TEST_F(Screen, SuspendAndResume) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    const auto scene = picture(t.screen());
    const int pid = std::stoi(t.show("#{pane_pid}"));
    kill(pid, SIGTSTP);
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.show("#{alternate_on}") == "0\n"; }))
        << "suspended: the normal screen";
    kill(pid, SIGCONT);
    ASSERT_TRUE(t.wait_for_frame(2)) << "resumed: drawn again";
    EXPECT_EQ(t.show("#{alternate_on}"), "1\n");
    EXPECT_EQ(picture(t.screen()), scene);
    t.keys({"q"});
}

// The closing report's numbers, from the text the screen left.
bool report_of(const std::string& text, std::string view[4]) {
    const size_t at = text.rfind("last viewpoint was (");
    char n[4][64];
    if (at == std::string::npos ||
        sscanf(text.c_str() + at, "last viewpoint was (%63[^,], %63[^,], %63[^)]),\nscale factor %63s", n[0], n[1],
               n[2], n[3]) != 4)
        return false;
    for (int k = 0; k < 4; k++) view[k] = n[k];
    return true;
}

// The mouse turns the view: a drag across turns it three degrees a column
// (the data follow the mouse), a drag down raises the observer, the wheel
// moves it closer; and the terminal's mouse reports end with zelk.
TEST_F(Screen, MouseDragsTurnTheView) {
    tmux_session t(dir.path(), command_then_shell(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    EXPECT_EQ(t.show("#{mouse_any_flag}"), "1\n") << "mouse reports asked for";
    auto mouse = [&](const std::string& report) { t.tmux({"send-keys", "-l", "\033[<" + report}); };
    mouse("0;50;15M");   // press
    mouse("32;60;15M");  // drag ten columns right: thirty degrees
    ASSERT_TRUE(t.wait_for_frame(2));
    EXPECT_NE(t.status().find("viewpoint (0.00, -14.34, 3.59)"), std::string::npos) << t.status();
    mouse("32;60;19M");  // four rows down: half a height step higher
    ASSERT_TRUE(t.wait_for_frame(3));
    EXPECT_NE(t.status().find("viewpoint (0.00, -14.34, 5.38)"), std::string::npos) << t.status();
    mouse("0;60;19m");   // release
    mouse("64;60;19M");  // the wheel: closer by 1.414
    ASSERT_TRUE(t.wait_for_frame(4));
    EXPECT_NE(t.status().find("viewpoint (0.00, -10.14, 3.80)"), std::string::npos) << t.status();
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(t.show("#{mouse_any_flag} #{alternate_on}"), "0 0\n") << "mouse reports ended";
}

// r brings back the picture of the first frame, after turns, zooms, and the
// projection and the frame switched.
TEST_F(Screen, RReturnsToTheFirstPicture) {
    tmux_session t(dir.path(), command(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    const auto first = picture(t.screen());
    int frame = 1;
    for (const char* key : {"Right", "Up", "Home", "p", "f", "+", "Left"}) {
        t.keys({key});
        if (std::string(key) != "+") {
            ASSERT_TRUE(t.wait_for_frame(++frame)) << key;
        }
    }
    EXPECT_NE(picture(t.screen()), first);
    t.keys({"r"});
    ASSERT_TRUE(t.wait_for_frame(++frame));
    EXPECT_EQ(picture(t.screen()), first);
}

// w writes the view on the screen to a file with no questions, of the kind
// its extension names; the file is byte for byte what the matching program
// writes with the closing report's -o and -s, and its real reader reads it.
TEST_F(Screen, WriteTheViewToAFile) {
    const char* const kinds[] = {".svg", ".pdf", ".png", ".ps"};
    tmux_session t(dir.path(), command_then_shell(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    t.keys({"Right", "Up"});
    ASSERT_TRUE(t.wait_for_frame(3));
    // Enter alone: the default name beside the data.
    t.keys({"w", "Enter"});
    ASSERT_TRUE(t.wait_for([](const std::string& s) {
        return s.find("the view was written to helix-view.svg") != std::string::npos;
    })) << t.all_text();
    for (const char* ext : kinds) {
        t.keys({"w"});
        t.tmux({"send-keys", "-l", std::string("view") + ext});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for([&](const std::string& s) {
            return s.find(std::string("the view was written to view") + ext) != std::string::npos;
        })) << ext << "\n"
            << t.all_text();
    }
    t.keys({"w", "Escape"});
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return s.find("nothing written") != std::string::npos; }));
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    std::string view[4];
    ASSERT_TRUE(report_of(t.history(), view)) << t.history();
    EXPECT_EQ(read_file("helix-view.svg"), read_file("view.svg"));
    for (const char* ext : kinds) {
        SCOPED_TRACE(ext);
        const std::string program = std::string("zelk") + (std::string(ext) == ".svg" ? "svg" : ext + 1);
        const std::string path = path_of(program);
        if (path.empty()) continue;  // not built here
        const run_result r = run_program(path, {"helix.dat", "-o", view[0], view[1], view[2], "-s", view[3]},
                                         default_answers, clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(read_file(std::string("helix") + ext) == read_file(std::string("view") + ext))
            << "the written view is not what " << program << " draws with the report's view";
    }
    // Their readers read them.
    const std::string xmllint = find_tool("xmllint"), qpdf = find_tool("qpdf");
    if (!xmllint.empty()) {
        EXPECT_EQ(run_program(xmllint, {"--noout", "view.svg"}, "", {}, dir.path()).status, 0);
    }
    if (!qpdf.empty()) {
        EXPECT_EQ(run_program(qpdf, {"--check", "view.pdf"}, "", {}, dir.path()).status, 0);
    }
    grey_image image;
    std::string log;
    if (!find_tool("gs").empty()) {
        EXPECT_TRUE(render_ps(dir.path() + "/view.ps", 20, image, log)) << log;
        EXPECT_GT(image.ink(), 100);
    }
    const std::string png = read_file("view.png");
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

// w never writes the view over the data it shows, however the name is
// spelled: a table named as a picture (helix.svg) stays as it is, the
// refusal is said on the status line, and the session goes on.
TEST_F(Screen, WriteNeverReplacesTheData) {
    const std::string data = read_file("helix.dat");
    write_file("helix.svg", data);
    tmux_session t(dir.path(), command("--table helix.svg"), 150, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    for (const std::string name : {"helix.svg", "./helix.svg"}) {
        t.keys({"w"});
        t.tmux({"send-keys", "-l", name});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for([&](const std::string& s) {
            return s.find("not written: " + name + " is the data file helix.svg") != std::string::npos;
        })) << name << "\n"
            << t.all_text();
    }
    t.keys({"Up"});
    ASSERT_TRUE(t.wait_for_frame(2)) << "the session goes on";
    EXPECT_EQ(read_file("helix.svg"), data);
}

// Whatever reaches standard output and standard error while the screen is
// shown (here a megabyte each, more than a pipe holds) neither blocks zelk
// nor scrolls over the picture; the next key is answered, and the terminal
// is given back as it was.
TEST_F(Screen, NothingPrintedMeanwhileStopsIt) {
    tmux_session t(dir.path(), command_then_shell(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    const auto scene = picture(t.screen());
    const std::string pid = read_file("zelk.pid");
    const std::string megabyte(1 << 20, 'x');
    for (const char* fd : {"1", "2"}) {
        const std::string path = "/proc/" + std::to_string(std::stoi(pid)) + "/fd/" + fd;
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(fwrite(megabyte.data(), 1, megabyte.size(), f), megabyte.size());
        fclose(f);
    }
    t.keys({"Right"});
    ASSERT_TRUE(t.wait_for_frame(2)) << t.all_text();
    t.keys({"Left"});
    ASSERT_TRUE(t.wait_for_frame(3));
    EXPECT_EQ(picture(t.screen()), scene) << "nothing printed shows over the picture";
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST(ScreenWithoutTerminal, SaysSoAndEnds) {
    scratch_dir dir;
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    run_result r = run_program(zelk, {"helix.dat"}, "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zelk: zelk draws on a terminal, and standard output is not one; for a "
                         "plot in a file use zelkps"),
              std::string::npos)
        << r.err;
    // Every program that writes a file is named, the newest too.
    for (const auto& d : file_devices()) EXPECT_NE(r.err.find(d.program), std::string::npos) << d.program;
}

}  // namespace

namespace {

// Faces coloured by height: the cells behind the surface take the colour
// map's colours as their background (xterm's 256 colours), the mesh's dots
// in front; turning draws them again.  With NO_COLOR there is no colour.
TEST_F(Screen, FacesColouredByHeight) {
    const std::string surface = "--function 'sin(x)*cos(y)' --x-range -3,3 --y-range -3,3 --samples 24,24 --color-by z";
    tmux_session t(dir.path(), command(surface), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
    auto backgrounds = [&] {
        const std::string coloured = t.tmux({"capture-pane", "-e", "-p"}).out;
        int n = 0;
        for (size_t at = coloured.find("48;5;"); at != std::string::npos; at = coloured.find("48;5;", at + 1)) n++;
        return n;
    };
    EXPECT_GT(backgrounds(), 20);
    EXPECT_GT(braille_cells(t.all_text()), 100);  // the mesh over them
    t.keys({"Right"});
    ASSERT_TRUE(t.wait_for_frame(2)) << t.all_text();
    EXPECT_GT(backgrounds(), 20);

    tmux_session plain(dir.path(), "NO_COLOR=1 " + command(surface), 100, 30);
    ASSERT_TRUE(plain.wait_for_frame(1)) << plain.all_text();
    EXPECT_EQ(plain.tmux({"capture-pane", "-e", "-p"}).out.find("48;5;"), std::string::npos);
}

}  // namespace

namespace {

// The files of a directory, sorted.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The terminal as it was before zelk: the main screen, its cursor, no mouse
// reports, and (wait_for_zelk_end) the same modes.
void expect_terminal_given_back(tmux_session& t) {
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0\n")
        << "the main screen, its cursor, no mouse reports";
}

// A signal typed (Ctrl-C) or sent (kill) to zelk.
struct ending {
    const char* name;
    int sig;  // 0: Ctrl-C typed at the terminal
};
const ending endings[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"Ctrl-C", 0}};

void end_with(tmux_session& t, const ending& e, int pid) {
    if (e.sig)
        kill(pid, e.sig);
    else
        t.keys({"C-c"});
}

bool wait_for_text(tmux_session& t, const std::string& text) {
    return t.wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// After any number of views written to files, every signal that ends zelk
// still gives the terminal back as it was, with the closing report.
TEST_F(Screen, SignalsAfterWritingTheViewGiveTheScreenBack) {
    for (const ending& e : endings) {
        SCOPED_TRACE(e.name);
        for (const char* f : {"zelk.pid", "stty.before", "stty.after", "zelk.status"}) remove(f);
        tmux_session t(dir.path(), command_then_shell(), 100, 30);
        ASSERT_TRUE(t.wait_for_frame(1));
        t.keys({"w", "Enter"});
        ASSERT_TRUE(wait_for_text(t, "the view was written to helix-view.svg")) << t.all_text();
        t.keys({"w"});
        t.tmux({"send-keys", "-l", "second.ps"});
        t.keys({"Enter"});
        ASSERT_TRUE(wait_for_text(t, "the view was written to second.ps")) << t.all_text();
        end_with(t, e, zelk_pid());
        ASSERT_TRUE(wait_for_zelk_end(t));
        expect_terminal_given_back(t);
        EXPECT_NE(t.history().find("last viewpoint was (7.170618, -12.419876, 3.585309),\nscale factor 1.000000\n"),
                  std::string::npos)
            << t.history();
    }
}

// A signal while the view is being written (here the writer is held
// still once it has its file open, as a large picture would hold it):
// the status line said so, the terminal is given back, the writer ends
// with the run, and nothing of the file is left.
TEST_F(Screen, ASignalWhileWritingLeavesNoFile) {
    const std::string surface = "--function 'sin(x)*cos(y)' --x-range -3,3 --y-range -3,3 --samples 150,150 --hidden";
    for (const ending& e : endings) {
        SCOPED_TRACE(e.name);
        for (const char* f : {"zelk.pid", "stty.before", "stty.after", "zelk.status"}) remove(f);
        tmux_session t(dir.path(), command_then_shell(surface), 100, 30);
        ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
        const std::vector<std::string> before = files_in(dir.path());
        const int pid = zelk_pid();
        t.keys({"w"});
        t.tmux({"send-keys", "-l", "big.svg"});
        t.keys({"Enter"});
        // The writer, held still as soon as it has its file open.
        int writer = 0;
        for (int i = 0; i < 10000 && !writer; i++) {
            const std::string children = read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
            const int child = children.empty() ? 0 : std::stoi(children);
            if (child) {
                std::error_code ec;
                for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec))
                    if (std::filesystem::read_symlink(fd.path(), ec).string().rfind(dir.path(), 0) == 0) {
                        kill(child, SIGSTOP);
                        writer = child;
                        break;
                    }
            }
            if (!writer) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_NE(writer, 0) << "no writer with its file open";
        ASSERT_FALSE(file_exists("big.svg")) << "the writer was done before it could be held";
        ASSERT_TRUE(wait_for_text(t, "writing big.svg... ")) << t.all_text();
        end_with(t, e, pid);
        ASSERT_TRUE(wait_for_zelk_end(t));
        expect_terminal_given_back(t);
        EXPECT_NE(t.history().find("last viewpoint was ("), std::string::npos) << t.history();
        EXPECT_NE(kill(writer, 0), 0) << "the writer ended with zelk";
        std::vector<std::string> after = files_in(dir.path());
        std::erase_if(after, [](const std::string& f) { return f == "stty.after" || f == "zelk.status"; });
        EXPECT_EQ(after, before) << "no file, no part of one";
    }
}

// Escape stops a view being written; the session goes on.
TEST_F(Screen, EscapeStopsWritingTheView) {
    const std::string surface = "--function 'sin(x)*cos(y)' --x-range -3,3 --y-range -3,3 --samples 150,150 --hidden";
    tmux_session t(dir.path(), command_then_shell(surface), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
    const std::vector<std::string> before = files_in(dir.path());
    const int pid = zelk_pid();
    t.keys({"w"});
    t.tmux({"send-keys", "-l", "big.svg"});
    t.keys({"Enter"});
    int writer = 0;
    for (int i = 0; i < 10000 && !writer; i++) {
        const std::string children = read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        if (!children.empty() && kill(writer = std::stoi(children), SIGSTOP) != 0) writer = 0;
        if (!writer) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_NE(writer, 0);
    ASSERT_TRUE(wait_for_text(t, "writing big.svg... (Escape stops it)")) << t.all_text();
    t.keys({"Escape"});
    ASSERT_TRUE(wait_for_text(t, "not written: stopped")) << t.all_text();
    t.keys({"Right"});
    ASSERT_TRUE(t.wait_for_frame(2)) << "the session goes on";
    EXPECT_EQ(files_in(dir.path()), before);
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(read_file("zelk.status"), "0\n");
}

// A view that fails inside its writer (the file size limit; a symbolic
// link another user planted in a folder anyone may write to) is said on
// the status line; the session goes on, nothing is written, and q ends it
// as ever.
TEST_F(Screen, AViewThatCannotBeWrittenIsSaid) {
    struct {
        const char* name;
        const char* inner;
        const char* file;
        const char* said;
    } cases[] = {
        {"file size limit", "ulimit -f 2", "helix-view.svg",
         "not written: error writing output file helix-view.svg: File too large"},
        {"planted link", "", "shared/view.svg",
         "not written: output file shared/view.svg is a symbolic link (shared/view.svg) that another user made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "planted link") {
            if (geteuid() != 0) continue;  // (another user's link: made as root)
            std::filesystem::create_directory("shared");
            chmod("shared", 01777);
            ASSERT_EQ(symlink("../victim.svg", "shared/view.svg"), 0);
            ASSERT_EQ(lchown("shared/view.svg", 65534, 65534), 0);
        }
        for (const char* f : {"zelk.pid", "stty.before", "stty.after", "zelk.status"}) remove(f);
        tmux_session t(dir.path(), command_then_shell("helix.dat", c.inner), 120, 30);
        ASSERT_TRUE(t.wait_for_frame(1));
        const std::vector<std::string> before = files_in(dir.path());
        t.keys({"w"});
        if (std::string(c.file) != "helix-view.svg") t.tmux({"send-keys", "-l", c.file});
        t.keys({"Enter"});
        ASSERT_TRUE(wait_for_text(t, c.said)) << t.all_text();
        t.keys({"Right"});
        ASSERT_TRUE(t.wait_for_frame(2)) << "the session goes on\n" << t.all_text();
        t.keys({"q"});
        ASSERT_TRUE(wait_for_zelk_end(t));
        expect_terminal_given_back(t);
        EXPECT_EQ(read_file("zelk.status"), "0\n");
        std::vector<std::string> after = files_in(dir.path());
        std::erase_if(after, [](const std::string& f) { return f == "stty.after" || f == "zelk.status"; });
        EXPECT_EQ(after, before) << "nothing written";
        EXPECT_FALSE(file_exists("victim.svg"));
    }
}

// A data file's name holding escape sequences (a new window title, a
// cleared screen) is shown with them made harmless and visible, wherever
// the status line shows it; and what reached standard error meanwhile is
// shown so when the screen is given back (a line written over after a
// carriage return as it ended).
TEST_F(Screen, ANameWithEscapesIsShownHarmlessly) {
    const std::string name = "a\033]0;pwned\007\033[2Jb.dat";
    write_file(name, read_file("helix.dat"));
    tmux_session t(dir.path(), command_then_shell("'" + name + "'"), 110, 30);
    ASSERT_TRUE(t.wait_for_frame(1)) << t.all_text();
    const std::string title = t.show("#{pane_title}");
    t.keys({"w"});
    ASSERT_TRUE(wait_for_text(t, "write to (Enter: a?]0;pwned??[2Jb-view.svg): _")) << t.all_text();
    t.keys({"Enter"});
    ASSERT_TRUE(wait_for_text(t, "the view was written to a?]0;pwned??[2Jb-view.svg")) << t.all_text();
    EXPECT_TRUE(file_exists("a\033]0;pwned\007\033[2Jb-view.svg"));
    EXPECT_EQ(t.show("#{pane_title}"), title) << "the window keeps its title";
    EXPECT_GT(braille_cells(t.all_text()), 200) << "the picture was not cleared";
    EXPECT_NE(t.all_text().find("top of helix"), std::string::npos);
    {
        FILE* err = fopen(("/proc/" + std::to_string(zelk_pid()) + "/fd/2").c_str(), "w");
        ASSERT_NE(err, nullptr);
        fputs("zelk: file \033]0;pwned too\007\033[2J x\n50%\r100%\ndone\r\n", err);
        fclose(err);
    }
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(t.show("#{pane_title}"), title) << "the window keeps its title";
    const std::string history = t.history();
    EXPECT_NE(history.find("zelk: file ?]0;pwned too??[2J x\n100%\ndone\n"), std::string::npos) << history;
    EXPECT_NE(history.find("last viewpoint was ("), std::string::npos) << "not cleared";
}

// A terminal without the SGR mouse form sends the X10 form (ESC [ M and
// three bytes) or the urxvt one: both are mouse reports, a click at
// column 81 (whose byte is 'q') does not quit, and drags and the wheel do
// what they do in the SGR form.
TEST_F(Screen, MouseReportsOfOlderTerminals) {
    tmux_session t(dir.path(), command_then_shell(), 100, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    auto send = [&](const std::string& bytes) { t.tmux({"send-keys", "-l", bytes}); };
    send("\033[M q/\033[M#q/");  // press and release at column 81, row 15
    send("\033[M R/");           // press at column 50
    send("\033[M@\\/");          // drag to column 60: thirty degrees
    ASSERT_TRUE(t.wait_for_frame(2)) << t.all_text();
    EXPECT_NE(t.status().find("viewpoint (0.00, -14.34, 3.59)"), std::string::npos) << t.status();
    send("\033[64;60;19M");      // urxvt: a drag four rows down
    ASSERT_TRUE(t.wait_for_frame(3));
    EXPECT_NE(t.status().find("viewpoint (0.00, -14.34, 5.38)"), std::string::npos) << t.status();
    send("\033[35;60;19M\033[96;60;19M");  // release; the wheel
    ASSERT_TRUE(t.wait_for_frame(4));
    EXPECT_NE(t.status().find("viewpoint (0.00, -10.14, 3.80)"), std::string::npos) << t.status();
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(read_file("zelk.status"), "0\n");
}

// A storm of 6000 wheel steps each way keeps the observer between half the
// data box's diagonal (4.12 for the helix) and a thousand diagonals from
// its centre, and the view written then still shows the helix.  (The steps
// already waiting are drawn as one frame.)
TEST_F(Screen, AWheelStormKeepsTheObserverInRange) {
    tmux_session t(dir.path(), command(), 110, 30);
    ASSERT_TRUE(t.wait_for_frame(1));
    const struct {
        const char* report;
        const char* viewpoint;
    } storms[] = {
        {"\033[<64;50;10M", "viewpoint (1.00, -1.73, 0.50)"},
        {"\033[<65;50;10M", "viewpoint (2000.00, -3464.10, 1000.00)"},
    };
    for (const auto& s : storms) {
        SCOPED_TRACE(s.viewpoint);
        std::string burst;
        for (int i = 0; i < 500; i++) burst += s.report;
        for (int i = 0; i < 12; i++) t.tmux({"send-keys", "-l", burst});
        t.keys({"k"});  // said once every step before it is taken
        ASSERT_TRUE(wait_for_text(t, "key 'k' does nothing")) << t.status();
        EXPECT_NE(t.status().find(s.viewpoint), std::string::npos) << t.status();
        remove("helix-view.svg");
        t.keys({"w", "Enter"});
        ASSERT_TRUE(wait_for_text(t, "the view was written to helix-view.svg")) << t.all_text();
        EXPECT_GT(svg_segments(read_file("helix-view.svg")).size(), 100u) << "the helix is drawn";
    }
}

// Characters of no width (combining marks, zero width spaces and joiners,
// variation selectors) take no cell: a label holding them is laid out as
// the same label without them.
TEST_F(Screen, ZeroWidthCharactersTakeNoCell) {
    write_file("plain.dat", "0 0 0 Z\xc3\xbcrich|\n0.5 0 1 ab|\n1 1 1 \xe6\x9d\xb1\xe4\xba\xac|\n");
    write_file("marked.dat",
               "0 0 0 Zu\xcc\x88rich|\n0.5 0 1 a\xe2\x80\x8b\xe2\x80\x8d" "b\xef\xb8\x8f|\n1 1 1 \xe6\x9d\xb1\xe4\xba\xac|\n");
    tmux_session plain(dir.path(), command("plain.dat"), 100, 30);
    tmux_session marked(dir.path(), command("marked.dat"), 100, 30);
    ASSERT_TRUE(plain.wait_for_frame(1));
    ASSERT_TRUE(marked.wait_for_frame(1));
    const auto shown = picture(plain.screen());
    EXPECT_NE(plain.all_text().find("Z\xc3\xbcrich|"), std::string::npos);
    EXPECT_NE(plain.all_text().find("\xe6\x9d\xb1\xe4\xba\xac|"), std::string::npos);
    EXPECT_EQ(picture(marked.screen()), shown);
}

// A window of 20000 by 20000 cells (as the terminal reports it) gets a
// picture of at most 2000 by 1000 cells; zelk neither aborts nor takes
// more than a little memory, and the session goes on.
TEST_F(Screen, AHugeWindowIsBounded) {
    tmux_session t(dir.path(), command_then_shell("helix.dat --classic", "", "stty rows 20000 cols 20000; "), 100, 30);
    ASSERT_TRUE(wait_for_text(t, "frame 1")) << t.all_text();
    t.keys({"Right"});
    ASSERT_TRUE(wait_for_text(t, "frame 2")) << t.all_text();
    const std::string status = read_file("/proc/" + std::to_string(zelk_pid()) + "/status");
    const size_t at = status.find("VmHWM:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stol(status.substr(at + 6)), 400 * 1024) << "kB at most";
    t.keys({"q"});
    ASSERT_TRUE(wait_for_zelk_end(t));
    EXPECT_EQ(read_file("zelk.status"), "0\n");
    EXPECT_NE(t.history().find("last viewpoint was (10.140784, -10.140788, 3.585309),"), std::string::npos)
        << t.history();
}

}  // namespace
