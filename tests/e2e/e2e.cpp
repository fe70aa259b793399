/*
 * Readers and helpers for the end-to-end tests. parse_ps and the HP-GL, DMP, LIPS and SVG readers
 * turn a program's output into line segments, and device_segments picks one by file extension and
 * rescales PostScript coordinates. render_ps rasterises PostScript through Ghostscript into a grey
 * map. facts_of runs a device on sample data once per program and caches what it learns.
 * classic_file_devices writes wrapper scripts once per process, and runnable_copy copies a
 * program, or its script and program, into a directory.
 */
#include "e2e.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

ps_drawing parse_ps(const std::string& file) {
    ps_drawing d;
    // Reading starts at %%EndSetup so the prolog's definitions are not taken as drawing; without
    // that marker the whole file is read.
    size_t start = file.find("%%EndSetup");
    std::istringstream in(file.substr(start == std::string::npos ? 0 : start));
    std::string line;
    long cx = 0, cy = 0;
    while (std::getline(in, line)) {
        long x, y;
        char c;
        // sscanf returns 3 only for two integers and a character, so "100 200 m" then "300 200 l"
        // yields the segment (100,200)-(300,200), and every m or l updates the current point.
        if (sscanf(line.c_str(), "%ld %ld %c", &x, &y, &c) == 3 && (c == 'm' || c == 'l')) {
            if (c == 'l') d.segments.push_back({cx, cy, x, y});
            cx = x, cy = y;
        } else if (line.rfind("font0 sf (", 0) == 0) {
            size_t end = line.rfind(") show");
            // The text lies between the 10 characters of "font0 sf (" and the last ") show".
            d.texts.push_back(line.substr(10, end - 10));
        } else if (line.find("] 0 sd") != std::string::npos && line[0] == '[' && line != "[] 0 sd ") {
            d.dash_commands++;
        } else if (line.find("setlinewidth") != std::string::npos &&
                   line.find("linethick") == std::string::npos) {
            d.width_commands++;
        }
    }
    return d;
}

int grey_image::ink() const {
    int n = 0;
    // The comparison adds 1 for each pixel below 128.
    for (unsigned char p : pixels) n += p < 128;
    return n;
}

bool render_ps(const std::string& file, int dpi, grey_image& image, std::string& log) {
    const std::string gs = find_tool("gs");
    if (gs.empty()) return false;
    const std::string png = file + ".pgm";
    // pgmraw writes a binary P5 grey map on fixed letter paper, at `dpi` pixels per inch.
    run_result r = run_program(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                    "-sPAPERSIZE=letter", "-dFIXEDMEDIA",
                                    "-r" + std::to_string(dpi), "-sOutputFile=" + png, file});
    log = r.out + r.err;
    // A zero exit status is not enough: any "Error" in Ghostscript's messages also counts as
    // failure.
    if (r.status != 0 || log.find("Error") != std::string::npos) return false;
    std::string data = read_file(png);
    std::istringstream in(data);
    std::string magic;
    in >> magic;
    // Reads the next header integer, skipping whitespace and whole '#' comment lines.
    auto next_number = [&]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string skip;
            std::getline(in, skip);
            in >> std::ws;
        }
        int v = 0;
        in >> v;
        return v;
    };
    image.width = next_number();
    image.height = next_number();
    next_number();  // maximum value
    // A single whitespace byte separates the header from the pixels.
    in.get();
    size_t offset = static_cast<size_t>(in.tellg());
    // One byte per pixel is taken, so a map shorter than width*height bytes, or one that is not
    // P5, is rejected.
    if (magic != "P5" || data.size() < offset + size_t(image.width) * image.height) {
        log += "\nnot a grey map";
        return false;
    }
    image.pixels.assign(data.begin() + offset, data.begin() + offset + size_t(image.width) * image.height);
    return true;
}

// HP-GL: the coordinate pairs of PD instructions, each a segment from the
// point before.
std::vector<segment> hpgl_segments(const std::string& file) {
    std::vector<segment> out;
    long cx = 0, cy = 0;
    bool down = false;
    for (size_t i = 0; i < file.size();) {
        if (file.compare(i, 2, "PU") == 0 || file.compare(i, 2, "PD") == 0) {
            // PU and PD set the pen state, and the coordinate pairs that follow either draw (pen
            // down) or only move.
            down = file[i + 1] == 'D';
            i += 2;
            long x, y;
            int used;
            // Each pair read advances i by the characters sscanf consumed, and the loop stops at
            // the first text that is not a pair.
            while (sscanf(file.c_str() + i, "%ld,%ld,%n", &x, &y, &used) == 2) {
                if (down) out.push_back({cx, cy, x, y});
                cx = x, cy = y;
                i += used;
            }
        } else if (file.compare(i, 2, "LB") == 0) {
            // Label text is skipped through its \003 terminator so its characters are not read as
            // instructions.
            i = file.find('\003', i) + 1;
        } else {
            i++;
        }
    }
    return out;
}

// DMP: "x,y D" starts a pen-down run, further pairs draw, "U" lifts the pen;
// "S1..._" is text.
std::vector<segment> dmp_segments(const std::string& file, int* texts) {
    std::vector<segment> out;
    std::istringstream in(file);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    long cx = 0, cy = 0;
    bool down = false;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        long x, y;
        char extra;
        if (t.rfind("S1", 0) == 0) {
            while (i < tokens.size() && tokens[i].find('_') == std::string::npos) i++;
            if (texts) ++*texts;
        } else if (t == "U") {
            down = false;
        } else if (t == "D") {
            down = true;
        } else if (sscanf(t.c_str(), "%ld,%ld%c", &x, &y, &extra) == 2) {
            // A pair followed by "D" is where a pen-down run starts: the pen moves there without
            // drawing.
            if (i + 1 < tokens.size() && tokens[i + 1] == "D") {
                down = true;
                i++;
            } else if (down) {
                out.push_back({cx, cy, x, y});
            }
            cx = x, cy = y;
        }
    }
    return out;
}

// LIPS: MAP moves, DAP draws.
std::vector<segment> lips_segments(const std::string& file) {
    std::vector<segment> out;
    long cx = 0, cy = 0;
    for (size_t i = 0; (i = file.find("AP ", i)) != std::string::npos; i += 3) {
        long x, y;
        // Skipped when "AP " is at the very start, since there is no preceding letter to tell MAP
        // from DAP, or when no "x,y;" pair follows.
        if (i == 0 || sscanf(file.c_str() + i + 3, "%ld,%ld;", &x, &y) != 2) continue;
        if (file[i - 1] == 'D') out.push_back({cx, cy, x, y});
        cx = x, cy = y;
    }
    return out;
}

std::vector<segment> svg_segments(const std::string& file) {
    std::vector<segment> out;
    for (size_t at = file.find(" d=\"M"); at != std::string::npos; at = file.find(" d=\"M", at + 1)) {
        const size_t end = file.find('"', at + 5);
        // Offset 5 skips ` d="M`, so the stream holds "x y L x y x y ...", read up to the closing
        // quote.
        std::istringstream path(file.substr(at + 5, end - at - 5));
        long cx, cy, x, y;
        char l;
        path >> cx >> cy >> l;  // M x y L
        while (path >> x >> y) {
            out.push_back({cx, cy, x, y});
            cx = x, cy = y;
        }
    }
    return out;
}

std::vector<segment> device_segments(const std::string& ext, const std::string& file) {
    if (ext == ".hp") return hpgl_segments(file);
    if (ext == ".hi") {
        const size_t start = file.find("ET5f");
        // Only what follows the 4-character "ET5f" marker is read; without the marker the whole
        // file is.
        return dmp_segments(start == std::string::npos ? file : file.substr(start + 4));
    }
    if (ext == ".li") return lips_segments(file);
    if (ext == ".svg") return svg_segments(file);
    if (ext != ".ps") return {};
    // PostScript writes trunc(c * 10 / 3) thousandths for the device unit c.
    std::vector<segment> out = parse_ps(file).segments;
    // Undoes trunc(c * 10 / 3): c = 7 is written as 23, and (69 + 9) / 10 gives 7 again; c = 1 is
    // written as 3 and (9 + 9) / 10 gives 1.
    auto unit = [](long t) { return (3 * t + 9) / 10; };
    for (auto& s : out) s = {unit(s.x0), unit(s.y0), unit(s.x1), unit(s.y1)};
    return out;
}

const device_facts& facts_of(const device_entry& d) {
    // The cache is keyed by program name and lives for the process, so each device is run only
    // once; std::map keeps the returned references valid as entries are added.
    static std::map<std::string, device_facts> known;
    auto found = known.find(d.program);
    if (found != known.end()) return found->second;
    device_facts facts;
    scratch_dir dir;
    write_file("a.dat", "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n");
    write_file("b.dat", "5 5 5\n-1 2 0.5\n3 -4 2 end\n");
    // Plots that end with a line, a label, markers and a width change.
    const std::vector<std::vector<std::string>> runs = {
        {"a.dat"}, {"b.dat"}, {"a.dat", "-m", "-13"}, {"a.dat", "-m", "213"}};
    std::string ending;
    for (size_t k = 0; k < runs.size(); k++) {
        run_program(d.path, runs[k], default_answers, clean_env(), dir.path());
        // The output file is named by the data file's first letter plus the device's extension,
        // for example "a.ps".
        const std::string out = read_file(runs[k][0].substr(0, 1) + d.extension);
        if (k == 0) {
            ending = out;
            continue;
        }
        // Counts the bytes that match from the end, shrinking `ending` to the suffix shared by
        // every run so far.
        size_t n = 0;
        while (n < ending.size() && n < out.size() &&
               ending[ending.size() - 1 - n] == out[out.size() - 1 - n])
            n++;
        ending = ending.substr(ending.size() - n);
    }
    facts.ending = ending;
    live_program run(d.path, {"a.dat"}, clean_env(), dir.path());
    // Each wait for input is answered with an empty line, which takes the default, until the
    // program stops reading.
    while (run.wait_for_input()) {
        facts.console_reads++;
        run.send("\n");
    }
    run.finish();
    return known[d.program] = facts;
}

run_result signal_at_question(const device_entry& d, const std::vector<std::string>& args,
                              const std::string& dir, int answers, int sig) {
    live_program run(d.path, args, clean_env(), dir);
    // Stops early if the program finishes before it has read `answers` lines; the signal is sent
    // only if it then waits again.
    for (int k = 0; k < answers && run.wait_for_input(); k++) run.send("\n");
    if (run.wait_for_input()) run.signal(sig);
    return run.finish();
}

std::vector<device_entry> classic_file_devices() {
    // The scripts' paths live as long as the process.
    static std::vector<std::string> paths;
    std::vector<device_entry> out = file_devices();
    if (paths.empty()) {
        const std::string dir = std::string(BUILD_DIR) + "/tests/classic";
        mkdir(dir.c_str(), 0755);
        for (const device_entry& d : out) {
            const std::string path = dir + "/" + d.program;
            // (Written beside and renamed: tests running at once never see half a script.)
            const std::string temp = path + "." + std::to_string(getpid());
            // The usage ("?" or no argument) as the program gives it.
            write_file(temp, std::string("#!/bin/sh\n") +
                                 "case \"$#:$1\" in 0:|1:|*:\\?*) exec '" + d.path + "' \"$@\";; esac\n" +
                                 "exec '" + d.path + "' --ask --classic \"$@\"\n");
            chmod(temp.c_str(), 0755);
            rename(temp.c_str(), path.c_str());
            paths.push_back(path);
        }
    }
    // This pairs paths[k] with out[k], which relies on file_devices() returning the same order on
    // every call.
    for (size_t k = 0; k < out.size(); k++) out[k].path = paths[k].c_str();
    return out;
}

std::string runnable_copy(const device_entry& d, const std::string& dir) {
    const std::string real = path_of(d.program), copy = dir + "/" + d.program;
    // When the device runs the program directly, copying the program is enough; otherwise d.path
    // is a wrapper script.
    if (real == d.path) {
        std::filesystem::copy_file(real, copy, std::filesystem::copy_options::overwrite_existing);
    } else {
        // The script runs the program by its path: a copy of each, the
        // script's copy naming the program's.
        // (in a folder of its own: its name is the program's)
        mkdir((dir + "/program").c_str(), 0755);
        const std::string program = dir + "/program/" + d.program;
        std::filesystem::copy_file(real, program, std::filesystem::copy_options::overwrite_existing);
        chmod(program.c_str(), 0755);
        std::string script = read_file(d.path);
        // Searching resumes after the inserted path, so text from a replacement is never matched
        // again.
        for (size_t at = script.find(real); at != std::string::npos; at = script.find(real, at + program.size()))
            script.replace(at, real.size(), program);
        write_file(copy, script);
    }
    chmod(copy.c_str(), 0755);
    return copy;
}
