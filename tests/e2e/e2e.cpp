#include "e2e.h"

#include <cstdio>
#include <sstream>

ps_drawing parse_ps(const std::string& file) {
    ps_drawing d;
    size_t start = file.find("%%EndSetup");
    std::istringstream in(file.substr(start == std::string::npos ? 0 : start));
    std::string line;
    long cx = 0, cy = 0;
    while (std::getline(in, line)) {
        long x, y;
        char c;
        if (sscanf(line.c_str(), "%ld %ld %c", &x, &y, &c) == 3 && (c == 'm' || c == 'l')) {
            if (c == 'l') d.segments.push_back({cx, cy, x, y});
            cx = x, cy = y;
        } else if (line.rfind("font0 sf (", 0) == 0) {
            size_t end = line.rfind(") show");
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
    for (unsigned char p : pixels) n += p < 128;
    return n;
}

bool render_ps(const std::string& file, int dpi, grey_image& image, std::string& log) {
    const std::string gs = find_tool("gs");
    if (gs.empty()) return false;
    const std::string png = file + ".pgm";
    run_result r = run_program(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                    "-sPAPERSIZE=letter", "-dFIXEDMEDIA",
                                    "-r" + std::to_string(dpi), "-sOutputFile=" + png, file});
    log = r.out + r.err;
    if (r.status != 0 || log.find("Error") != std::string::npos) return false;
    std::string data = read_file(png);
    std::istringstream in(data);
    std::string magic;
    in >> magic;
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
    in.get();
    size_t offset = static_cast<size_t>(in.tellg());
    if (magic != "P5" || data.size() < offset + size_t(image.width) * image.height) {
        log += "\nnot a grey map";
        return false;
    }
    image.pixels.assign(data.begin() + offset, data.begin() + offset + size_t(image.width) * image.height);
    return true;
}
