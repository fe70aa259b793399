// The console dialogue: answers are read as lines from standard input,
// prompts and messages go to standard output.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "error.h"
#include "program_exit.h"

static bool input_ended = false;

static bool batch = false;
// Whether a question has been read since the device's set-up began: its
// prompt then waits for the line end that comes before what is said next.
static bool asked = false;

std::string console_read_line() {
    // Without questions every question takes its default, as an empty
    // answer does; standard input is the data's alone.
    if (batch) return "";
    asked = true;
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
    if (batch) return '\n';
    asked = true;
    flush_stdout();
    int c = getchar();
    if (c == EOF) {
        input_ended = true;
        return -1;
    }
    return c;
}

bool console_ended() { return input_ended; }

// The blank-separated words of an answer.
static std::vector<std::string> answer_words(const std::string& answer) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = answer.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = std::min(answer.find_first_of(" \t", at), answer.size());
        words.push_back(answer.substr(at, end - at));
        at = end;
    }
    return words;
}

void console_set_batch(bool b) {
    batch = b;
    asked = false;
}
bool console_asked() { return asked; }
bool console_batch() { return batch; }

void console_prompt(const char* format, ...) {
    if (batch) return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void console_reject(const char* option, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (!batch) {
        vprintf(format, args);
        va_end(args);
        return;
    }
    char message[512];
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const size_t n = strlen(message);
    if (n && message[n - 1] == '\n') message[n - 1] = 0;
    if (!option) {
        // The configuration file's value, or a default: the dialogue would
        // ask again, and an empty answer would take what it offers then.
        console_error("%s; the default the dialogue offers next is taken", message);
        return;
    }
    // The command line's value: nobody is there to give another.
    console_fail(2, nullptr, "%s: %s", option, message);
}

std::string option_given(const char* name, const char* text) {
    if (!text) return "";
    return std::string("--") + name + ": \"" + text + "\"";
}

static void reject_answer(const std::string& answer, const char* expected) {
    console_reject(nullptr, "\"%s\": %s\n", answer.c_str(), expected);
}

bool answer_numbers(const std::string& answer, int count, double* out, const char* expected) {
    const std::vector<std::string> words = answer_words(answer);
    double values[4];
    bool ok = static_cast<int>(words.size()) == count && count <= 4;
    for (int i = 0; ok && i < count; i++) {
        char* end = nullptr;
        values[i] = strtod(words[i].c_str(), &end);
        ok = end != words[i].c_str() && *end == 0;
    }
    if (!ok) {
        reject_answer(answer, expected);
        return false;
    }
    for (int i = 0; i < count; i++) out[i] = values[i];
    return true;
}

bool read_two_numbers(double& a, double& b, const char* expected) {
    const std::string answer = console_read_line();
    double n[2];
    if (answer.empty()) return true;
    if (!answer_numbers(answer, 2, n, expected)) return false;
    a = n[0], b = n[1];
    return true;
}

bool answer_integer(const std::string& answer, int& out, const char* expected) {
    const std::vector<std::string> words = answer_words(answer);
    bool ok = words.size() == 1;
    long v = 0;
    if (ok) {
        char* end = nullptr;
        errno = 0;
        v = strtol(words[0].c_str(), &end, 10);
        ok = end != words[0].c_str() && *end == 0 && errno == 0 && v >= INT_MIN && v <= INT_MAX;
    }
    if (!ok) {
        reject_answer(answer, expected);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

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

void console_fail(int status, const char* out, const char* format, ...) {
    // On a terminal the message starts a line of its own, also after a
    // prompt or message that has no line end.
    std::string text = isatty(1) && isatty(2) ? "\n" : "";
    text += program_invocation_short_name;
    text += ": ";
    char message[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    text += message;
    text += '\n';
    throw zelk_error(status, text, out ? out : "");
}

[[noreturn]] static void give_up(const char* why) {
    console_fail(1, nullptr, "%s", why);
}

void console_before_reask(int& rejected) {
    rejected++;
    // Without questions the next default is taken; one the checks keep
    // rejecting would be taken for ever.
    if (batch) {
        if (rejected >= MAX_REJECTED) give_up("a set-up value was rejected 100 times in a row; giving up");
        return;
    }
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
