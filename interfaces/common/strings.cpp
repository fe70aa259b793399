/*
 * Small string helpers: escapes are expanded in place, an output name is built from the device's,
 * and the set-up string is taken from PLOT_SETUP when that is set, else from the built-in text,
 * and then expanded.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "device.h"

// The output never outgrows the input, so rewriting in place works: "$e" becomes ESC, and a
// backslash keeps the next character, turning n, t and r into their controls; a final backslash
// stays.
void expand_escapes(char* s) {
    char* out = s;
    for (const char* in = s; *in; in++) {
        if (in[0] == '$' && in[1] == 'e') {
            *out++ = 27;
            in++;
        } else if (in[0] == '\\' && in[1] != 0) {
            in++;
            *out++ = *in == 'n' ? '\n' : *in == 't' ? '\t' : *in == 'r' ? '\r' : *in;
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
}

std::string default_output_name(const device& d) {
    const char* extension = d.kind->extension ? d.kind->extension : "";
    if (d.options && d.options->eps) extension = ".eps";
    std::string name = d.output_name ? d.output_name : "";
    // Cut in the file name, not in the directories before it.
    const size_t slash = name.rfind('/');
    // "out.d/plot.ps" loses ".ps" and gets the device's extension, while a name with no dot only
    // gains it.
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) name.resize(dot);
    return name + extension;
}

const char* environment(const char* name) { return getenv(name); }

std::string setup_string(const char* built_in) {
    const char* env = environment("PLOT_SETUP");
    std::string s = env ? env : built_in;
    expand_escapes(s.data());
    // Expansion shortens the text, and the NUL it writes marks the new end.
    s.resize(strlen(s.c_str()));
    return s;
}
