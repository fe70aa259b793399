// What the pen plotters share: the size and velocity questions, the sheet
// change, and how labels are cleaned for a plotter's text command.
#include <cstdio>
#include <string>

#include "common.h"

static const double min_size = 0.1;

// Both sides share one limit. Each answer goes through round_hundredths before the checks, and the
// negated range tests also turn away a NaN. The last callback holds the built-in 8 by 6.25 inch
// size.
void plotter_ask_size(int16_t& ask_size, double& W, double& H, double limit, const char* size_option) {
    ask_two_numbers(
        ask_size, W, H, "two numbers, the width and the height in inches", "size", size_option,
        [&] {
            console_prompt("\nEnter width and height of plot area in inches \n");
            console_prompt("                             (default, %5.3f by %5.3f): ", W, H);
        },
        [&](const char* option) {
            H = round_hundredths(H);
            W = round_hundredths(W);
            if (!(W >= min_size && W <= limit))
                console_reject(option, "width outside valid range 0.1 to %2.3f\n", limit);
            else if (!(H >= min_size && H <= limit))
                console_reject(option, "height outside valid range 0.1 to %2.3f\n", limit);
            else
                return true;
            return false;
        },
        [&] {
            W = 8.0;
            H = 6.25;
        });
}

// The preset is truncated to start with. A blank answer keeps it, an accepted whole number
// replaces it, and anything else is reported and asked again. A result of zero or less, asked or
// not, gives the fallback.
int plotter_ask_velocity(int16_t ask, double preset, const char* prompt, int fallback) {
    int V = trunc_int(preset);
    int rejected = 0;
    while (ask) {
        console_prompt(prompt, V);
        std::string answer = console_read_line();
        if (answer.empty() || answer_integer(answer, V, "one whole number, the pen velocity")) break;
        console_before_reask(rejected);
    }
    return V <= 0 ? fallback : V;
}

std::string plotter_label(const char* s, int terminator) {
    std::string label = s;
    for (char& c : label) {
        // Only the low seven bits are tested, so a byte such as 0x8A counts as a control and
        // becomes a blank, while other high bytes pass unchanged. A terminator of 0 adds no check.
        const int low = static_cast<unsigned char>(c) & 127;
        if (low < 32 || low == 127 || (terminator && low == terminator)) c = ' ';
    }
    return label;
}

bool plotter_char_drawable(int c, int terminator) {
    return c >= 32 && c <= 126 && c != terminator;
}

void plotter_ask_new_paper(const char* prompt) {
    printf("%s\n", prompt);
    console_read_char();
}
