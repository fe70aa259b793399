#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "program_exit.h"

static FILE* current = nullptr;
static std::string current_name;
static bool current_regular = false;

static bool removable(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

FILE* open_output(const char* name) {
    if (removable(name)) remove(name);
    FILE* f = fopen(name, "w");
    if (!f) {
        printf("can't open output file %s", name);
        fflush(stdout);
        zelk_exit(1);
    }
    struct stat st;
    current = f;
    current_name = name;
    current_regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    return f;
}

FILE* settle_output(const char* extension, int16_t& ask_file, char*& output_file,
                    const char* prompt, bool preset_name_clears_question) {
    if (!output_file) {
        const char* port = environment("PLOT_PORT");
        if (port) output_file = strdup(port);
    }
    std::string name;
    if (output_file) {
        if (preset_name_clears_question) ask_file = 0;
        name = output_file;
    } else {
        name = default_output_name(extension);
    }
    if (ask_file) {
        printf(prompt, name.c_str());
        std::string answer = console_read_line();
        if (!answer.empty()) name = answer;
    } else {
        printf("\noutput written to %s\n", name.c_str());
    }
    return open_output(name.c_str());
}

void close_output(FILE* out) {
    bool failed = ferror(out) != 0;
    if (fclose(out) != 0) failed = true;
    if (out == current) current = nullptr;
    if (failed) {
        fflush(stdout);
        fprintf(stderr, "error writing output file %s\n", current_name.c_str());
        if (current_regular) remove(current_name.c_str());
        zelk_exit(1);
    }
}

void abandon_output() {
    if (!current) return;
    fclose(current);
    current = nullptr;
    if (current_regular) remove(current_name.c_str());
}

void output_reset() {
    if (current) fclose(current);
    current = nullptr;
    current_name.clear();
    current_regular = false;
}
