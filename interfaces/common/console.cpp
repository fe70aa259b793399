#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "program_exit.h"

static bool input_ended = false;

std::string console_read_line() {
    fflush(stdout);
    std::string line;
    int c;
    while ((c = getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF) input_ended = true;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int console_read_char() {
    fflush(stdout);
    int c = getchar();
    if (c == EOF) {
        input_ended = true;
        return -1;
    }
    return c;
}

bool console_ended() { return input_ended; }

void console_before_reask() {
    if (!input_ended) return;
    fflush(stdout);
    fprintf(stderr, "\nconsole input ended before the set-up answers were accepted\n");
    abandon_output();
    zelk_exit(1);
}

void console_reset() {
    input_ended = false;
    clearerr(stdin);
}
