#include "config.h"
#include "error.h"
#include "program_exit.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A configuration file is a few lines: reading stops after this many bytes,
// so that an endless source (a pipe that never ends) cannot hold the run.
constexpr long MAX_CONFIG_BYTES = 1L << 20;

struct tokenizer {
    FILE* file;
    char* buffer;
    int length;
    const char* name;
    char* cursor = nullptr;
    long bytes = 0;

    static bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // The next token of the file, reading further lines (or 79-character
    // pieces of a longer line) as needed; false at the end of the file.
    bool next_config_token(std::string& token) {
        for (;;) {
            if (cursor) {
                while (*cursor && separator(*cursor)) cursor++;
                if (*cursor) {
                    char* start = cursor;
                    while (*cursor && !separator(*cursor)) cursor++;
                    token.assign(start, static_cast<size_t>(cursor - start));
                    return true;
                }
            }
            if (!fgets(buffer, length, file)) return false;
            bytes += static_cast<long>(strlen(buffer));
            if (bytes > MAX_CONFIG_BYTES) {
                fprintf(stderr, "%s: configuration file %s is longer than %ld bytes; the rest was not read\n",
                        program_invocation_short_name, name, MAX_CONFIG_BYTES);
                return false;
            }
            if (char* comment = strchr(buffer, ';')) *comment = 0;
            cursor = buffer;
        }
    }
};

[[noreturn]] void illegal_parameter(const std::string& token, const char* name) {
    throw zelk_error(1, "illegal parameter " + token + " in configuration file " + name + "\n");
}

int16_t leading_int(const char* s) {
    long v = strtol(s, nullptr, 10);
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// `copies` holds the string variables this reading has filled, so that a
// parameter given again replaces its copy instead of losing it.
void store(const config_param& p, int i, const std::string& token, std::vector<char**>& copies) {
    switch (p.type) {
        case CFG_INT: static_cast<int16_t*>(p.value)[i] = leading_int(token.c_str()); break;
        case CFG_CHAR: static_cast<char*>(p.value)[i] = token[0]; break;
        case CFG_STRING: {
            // Without memory for the copy the variable keeps what it had.
            char* copy = strdup(token.c_str());
            if (!copy) break;
            char** slot = static_cast<char**>(p.value) + i;
            if (std::find(copies.begin(), copies.end(), slot) != copies.end())
                free(*slot);
            else
                copies.push_back(slot);
            *slot = copy;
            break;
        }
        case CFG_DOUBLE: static_cast<double*>(p.value)[i] = atof(token.c_str()); break;
        default: break;
    }
}

}  // namespace

void read_config(const char* name, const config_param* table, char* buffer, int length) {
    if (!name || length < 2) return;
    // Closed on every way out, the end of the program included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(name, "r"), fclose);
    if (!file) return;
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) return;
    tokenizer t{file.get(), buffer, length, name};
    std::string token;
    std::vector<char**> copies;
    while (t.next_config_token(token)) {
        if (token[0] != '+' && token[0] != '-') illegal_parameter(token, name);
        const int16_t sign = token[0] == '+' ? 1 : 0;
        const config_param* p = table;
        while (p->key && !(p->key == token[1] && p->value)) p++;
        if (!p->key) illegal_parameter(token, name);
        if (p->flag) *p->flag = sign;
        if (p->type == CFG_INT && p->count == 0)
            *static_cast<int16_t*>(p->value) = (token.size() > 2 && token[2] == '-') ? 0 : 1;
        for (int i = 0; i < p->count; i++) {
            std::string value;
            if (!t.next_config_token(value)) return;
            store(*p, i, value, copies);
        }
    }
}
