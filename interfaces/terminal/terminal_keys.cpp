// A terminal's keys: the bytes the keyboard and the mouse send, decoded
// into the codes of the key table (extended keys through their PC scan
// codes) and mouse reports.
#include "terminal_keys.h"

// Extended keys: pairs of PC scan code and key code, first match wins.
static const int scan_table[][2] = {
    {72, KEY_UP},          {80, KEY_DOWN},        {75, KEY_LEFT},       {77, KEY_RIGHT},
    {71, KEY_HOME},        {79, KEY_END},         {73, KEY_PAGE_UP},    {81, KEY_PAGE_DOWN},
    {119, KEY_CTRL_HOME},  {117, KEY_CTRL_END},   {82, KEY_INSERT},     {83, KEY_DELETE},
    {116, KEY_CTRL_RIGHT}, {115, KEY_CTRL_LEFT},  {59, KEY_F1},         {60, KEY_F1 + 1},
    {61, KEY_F1 + 2},      {62, KEY_F1 + 3},      {63, KEY_F1 + 4},     {64, KEY_F1 + 5},
    {65, KEY_F1 + 6},      {66, KEY_F1 + 7},      {67, KEY_F1 + 8},     {68, KEY_F1 + 9},
    {217, 220},            {218, 221},            {94, KEY_CTRL_F1},    {95, KEY_CTRL_F1 + 1},
    {96, KEY_CTRL_F1 + 2}, {97, KEY_CTRL_F1 + 3}, {98, KEY_CTRL_F1 + 4}, {99, KEY_CTRL_F1 + 5},
    {100, KEY_CTRL_F1 + 6}, {101, KEY_CTRL_F1 + 7}, {102, KEY_CTRL_F1 + 8},
    {103, KEY_CTRL_F1 + 9}, {104, KEY_ALT_F1},     {105, KEY_ALT_F1 + 1}, {106, KEY_ALT_F1 + 2},
    {107, KEY_ALT_F1 + 3}, {108, KEY_ALT_F1 + 4}, {109, KEY_ALT_F1 + 5}, {110, KEY_ALT_F1 + 6},
    {111, KEY_ALT_F1 + 7}, {112, KEY_ALT_F1 + 8}, {113, KEY_ALT_F1 + 9},
};

static int scan_code_key(int scan) {
    for (const auto& e : scan_table)
        if (e[0] == scan) return e[1];
    return KEY_UNKNOWN;
}

// Scan codes of a terminal key: plain, with Ctrl, with Alt (0: none).
struct key_codes {
    int plain, ctrl, alt;
};

// The final letter of CSI/SS3 sequences (ESC [ A, ESC O P, ESC [ 1 ; 5 C).
static key_codes letter_key(int c) {
    switch (c) {
        case 'A': return {72, 0, 0};
        case 'B': return {80, 0, 0};
        case 'C': return {77, 116, 0};
        case 'D': return {75, 115, 0};
        case 'H': return {71, 119, 0};
        case 'F': return {79, 117, 0};
        case 'P': return {59, 94, 104};
        case 'Q': return {60, 95, 105};
        case 'R': return {61, 96, 106};
        case 'S': return {62, 97, 107};
        default: return {0, 0, 0};
    }
}

// The number of ESC [ n ~ sequences.
static key_codes tilde_key(int n) {
    switch (n) {
        case 1: case 7: return {71, 119, 0};
        case 4: case 8: return {79, 117, 0};
        case 2: return {82, 0, 0};
        case 3: return {83, 0, 0};
        case 5: return {73, 0, 0};
        case 6: return {81, 0, 0};
        case 11: return {59, 94, 104};
        case 12: return {60, 95, 105};
        case 13: return {61, 96, 106};
        case 14: return {62, 97, 107};
        case 15: return {63, 98, 108};
        case 17: return {64, 99, 109};
        case 18: return {65, 100, 110};
        case 19: return {66, 101, 111};
        case 20: return {67, 102, 112};
        case 21: return {68, 103, 113};
        case 23: return {133, 137, 139};  // F11: not in the key table
        case 24: return {134, 138, 140};  // F12
        default: return {0, 0, 0};
    }
}

static int pick(const key_codes& k, int modifier) {
    // xterm modifiers: 2 shift, 3 alt, 5 ctrl.
    int scan = modifier == 5 ? k.ctrl : modifier == 3 ? k.alt : modifier <= 1 ? k.plain : 0;
    return scan ? scan_code_key(scan) : -1;
}

// A mouse report of the X10 and urxvt forms: the button's low two bits 3
// for a release (of whichever button), as SGR's m says it.  A column or
// row the report could not hold (0 or less) is no place: 0.
static mouse_event legacy_mouse(int button, int col, int row) {
    const bool release = (button & 3) == 3 && !(button & 64);
    return {release ? 0 : button, col > 0 ? col : 0, row > 0 ? row : 0, release};
}

int decode_terminal_key(const key_bytes& in, mouse_event& last_mouse) {
    auto next_byte = [&in] { return in.next(in.source); };
    int c = next_byte();
    if (c == BYTE_RESIZED) return KEY_RESIZED;
    if (c < 0) return KEY_INPUT_ENDED;
    if (c == 0) return KEY_UNKNOWN;  // a NUL from the terminal is no key of the table
    if (c != 27) return c;
    if (!in.soon(in.source)) return 27;  // a lone Escape key
    int c2 = next_byte();
    if (c2 == 'O') {
        int c3 = next_byte();
        return pick(letter_key(c3), 1);
    }
    if (c2 != '[') return KEY_UNKNOWN;
    int ch0 = next_byte();
    if (ch0 == '<') {
        // A mouse report (SGR): ESC [ < button ; column ; row M, or m on release.
        int n[3] = {0, 0, 0}, at = 0, ch;
        while ((ch = next_byte()) >= 0 && ((ch >= '0' && ch <= '9') || ch == ';')) {
            if (ch == ';')
                at = at < 2 ? at + 1 : at;
            else if (n[at] < 100000)
                n[at] = n[at] * 10 + (ch - '0');
        }
        if (ch != 'M' && ch != 'm') return KEY_UNKNOWN;
        last_mouse = {n[0], n[1], n[2], ch == 'm'};
        return KEY_MOUSE;
    }
    if (ch0 == 'M') {
        // A mouse report in the X10 form, from a terminal without the SGR
        // form: ESC [ M and three bytes, the button, the column and the row
        // each plus 32 (any byte at all: none of them is a key).
        int b[3];
        for (int& v : b)
            if ((v = next_byte()) < 0) {
                last_mouse = {3, 0, 0, true};  // cut short: taken as a release
                return KEY_MOUSE;
            }
        last_mouse = legacy_mouse(b[0] - 32, b[1] - 32, b[2] - 32);
        return KEY_MOUSE;
    }
    int params[3] = {0, 0, 0}, count = 0;
    int ch = ch0;
    while (ch >= 0 && ((ch >= '0' && ch <= '9') || ch == ';')) {
        if (ch == ';') {
            if (count < 2) count++;
        } else if (params[count] < 100000) {
            params[count] = params[count] * 10 + (ch - '0');
        }
        ch = next_byte();
    }
    if (ch == 'M' && count == 2) {
        // A mouse report in the urxvt form: ESC [ button+32 ; column ; row M.
        last_mouse = legacy_mouse(params[0] - 32, params[1], params[2]);
        return KEY_MOUSE;
    }
    const int modifier = count ? params[1] : 1;
    if (ch == '~') return pick(tilde_key(params[0]), modifier);
    return pick(letter_key(ch), modifier);
}

