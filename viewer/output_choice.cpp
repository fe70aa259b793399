// Which device writes the file zelk is asked for.  Every device of the list
// that writes a file is found by its extension, so a device added to the
// list (its zelk_device line) is a format of zelk's with nothing more
// here; the table below holds only the formats that are one device's
// variant (.eps, zelkps's Encapsulated PostScript).
#include "output_choice.h"

#include <strings.h>

#include <cstring>

#include "error.h"
#include "request.h"

namespace {

struct format_variant {
    const char* extension;  // as the file is named
    const char* device;     // the extension of the device that writes it
    bool eps;
};
const format_variant variants[] = {
    {".eps", ".ps", true},
};

// The extension of a file name (from its last dot after its last slash), or "".
std::string extension_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.substr(dot);
}

const device_kind* writer_of(const device_kind* list, const char* extension) {
    for (const device_kind* k = list; k && k->program; k++)
        if (k->extension && strcasecmp(k->extension, extension) == 0) return k;
    return nullptr;
}

// The long option's value in args (--name VALUE or --name=VALUE), stepping
// over the values of the other long options, so that a title that reads
// "--output" is not taken for one.
void find_options(int argc, char** argv, const char*& output, const char*& format) {
    size_t count = 0;
    const long_option* table = long_options(count);
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] != '-' || !arg[2]) continue;
        const char* equals = strchr(arg + 2, '=');
        const std::string name = equals ? std::string(arg + 2, equals) : std::string(arg + 2);
        const long_option* o = nullptr;
        for (size_t k = 0; k < count; k++)
            if (name == table[k].name) o = &table[k];
        if (!o || !o->value || o->value[0] == '[') continue;
        const char* value = equals ? equals + 1 : i + 1 < argc ? argv[i + 1] : nullptr;
        if (!equals) i++;
        if (!value) continue;
        if (name == "output") output = value;
        if (name == "format") format = value;
    }
}

}  // namespace

bool format_is(const std::string& format, const char* extension) {
    if (!extension) return false;
    const char* f = format.c_str();
    if (*f == '.') f++;
    return *extension == '.' && strcasecmp(f, extension + 1) == 0;
}

std::string output_formats(const device_kind* list) {
    std::string names;
    for (const device_kind* k = list; k && k->program; k++) {
        if (!k->extension) continue;
        names += (names.empty() ? "" : ", ") + std::string(k->extension);
        for (const format_variant& v : variants)
            if (strcmp(v.device, k->extension) == 0) names += std::string(", ") + v.extension;
    }
    return names;
}

bool choose_output(int argc, char** argv, const device_kind& screen, const device_kind* list, output_choice& out) {
    const char* output = nullptr;
    const char* format = nullptr;
    find_options(argc, argv, output, format);
    if (!output && !format) return false;
    std::string ext;
    if (format) {
        ext = format;
        if (ext.empty() || ext[0] != '.') ext = "." + ext;
    } else if (strcmp(output, "-") == 0) {
        throw zelk_error(EXIT_USAGE, said("--output -: say the format with --format (%s)", output_formats(list).c_str()));
    } else {
        ext = extension_of(output);
    }
    const device_kind* writer = writer_of(list, ext.c_str());
    bool eps = false;
    for (const format_variant& v : variants)
        if (strcasecmp(v.extension, ext.c_str()) == 0) writer = writer_of(list, v.device), eps = v.eps;
    if (!writer) {
        const std::string asked = format ? std::string("--format ") + format : std::string("--output ") + output;
        throw zelk_error(EXIT_USAGE, said("%s: %s writes %s files, told by the extension or --format",
                                          asked.c_str(), screen.program, output_formats(list).c_str()));
    }
    out.kind = {screen.program, writer->extension, writer->config_file, writer->cls};
    out.eps = eps;
    return true;
}
