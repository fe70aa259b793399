// The console dialogue: answers are read as lines from standard input,
// prompts and messages go to standard output.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "program_exit.h"

static bool input_ended = false;

std::string console_read_line() {
    flush_stdout();
    // A bounded piece, as a line reader with a fixed buffer takes it: an
    // answer that never ends costs no more memory than this, and its rest
    // is the next answer.
    char piece[ANSWER_PIECE + 1];
    int n = 0, c = 0;
    while (n < ANSWER_PIECE && (c = getchar()) != EOF && c != '\n') piece[n++] = static_cast<char>(c);
    if (c == EOF) input_ended = true;
    if (n > 0 && piece[n - 1] == '\r') n--;
    // Text after a NUL byte is no part of the answer.
    std::string line(piece, n);
    line.resize(line.find('\0') == std::string::npos ? n : line.find('\0'));
    return line;
}

int console_read_char() {
    flush_stdout();
    int c = getchar();
    if (c == EOF) {
        input_ended = true;
        return -1;
    }
    return c;
}

bool console_ended() { return input_ended; }

void console_error(const char* format, ...) {
    flush_stdout();
    // On a terminal the message starts a line of its own, also after a
    // prompt or message that has no line end.
    if (isatty(1) && isatty(2)) fputc('\n', stderr);
    fprintf(stderr, "%s: ", program_invocation_short_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

[[noreturn]] static void give_up(const char* why) {
    console_error("%s", why);
    abandon_output();
    zelk_exit(1);
}

void console_before_reask(int& rejected) {
    rejected++;
    if (input_ended) give_up("console input ended before the set-up answers were accepted");
    // From a file or a pipe the same answers may come for ever; a person at
    // a terminal may go on trying.
    if (rejected >= MAX_REJECTED && !isatty(0))
        give_up("an answer was rejected 100 times in a row; giving up");
}

void console_reset() {
    input_ended = false;
    clearerr(stdin);
}
