// A screen writes the view it shows to a file: the same picture drawn on a
// second device, of the kind its extension names, with no questions.  The
// file is what that kind's program writes for the same data and options
// with the observer and the scale of the closing report, so the report's
// command line and the file agree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "viewer.h"

static std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string extension_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

const device_kind* export_kind(const std::string& name) {
    const std::string ext = extension_of(name);
    for (const device_kind* k = viewer.exports; k && k->program; k++)
        if (k->extension && ext == k->extension) return k;
    return nullptr;
}

std::string default_export_name() {
    std::string base = viewer.dev->output_name ? viewer.dev->output_name : "";
    const size_t slash = base.rfind('/');
    const size_t dot = base.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) base = "zelk";
    return base + "-view.svg";
}

// What keeps a name from being written without ending the run: said, and
// nothing is tried.
static bool usable(const std::string& name, std::string& why) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return why = name + " is a folder", false;
        if (!S_ISREG(st.st_mode)) return why = name + " is not a plain file", false;
        if (access(name.c_str(), W_OK) != 0) return why = name + " is write-protected", false;
        for (const data_file* d = viewer.dev->data_files; d && d->name; d++)
            if (d->dev == static_cast<unsigned long long>(st.st_dev) && d->ino == static_cast<unsigned long long>(st.st_ino))
                return why = name + " is the data file " + d->name, false;
    }
    const std::string dir = directory_of(name);
    if (access(dir.c_str(), W_OK) != 0) return why = "the folder " + dir + " cannot be written", false;
    return true;
}

bool write_view(const std::string& name, std::string& said) {
    const device_kind* kind = export_kind(name);
    if (!kind) {
        said = "no device writes " + (extension_of(name).empty() ? name : extension_of(name)) + " files";
        return false;
    }
    std::string why;
    if (!usable(name, why)) {
        said = "not written: " + why;
        return false;
    }
    double view[4];
    report_numbers(view);

    device_options options;
    options.ask_nothing = true;
    options.output = name.c_str();
    device d(*kind);
    d.options = &options;
    d.output_name = viewer.dev->output_name;
    d.data_files = viewer.dev->data_files;

    draw_view_on(d, view);
    said = "the view was written to " + name;
    return true;
}
