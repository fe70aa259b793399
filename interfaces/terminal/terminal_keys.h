// A terminal's keys decoded: the bytes of one key press (an escape
// sequence for the arrows and function keys, in the forms xterm, the Linux
// console and rxvt send) become a code of the key table, and a mouse report
// (SGR, X10 or urxvt form) becomes KEY_MOUSE with its event.  The terminal
// device hands the viewer keys this way; the viewer never sees a byte.
#pragma once

#include "device.h"

// The bytes of the terminal: the next one (blocking; -1 at the end of the
// input, BYTE_RESIZED when the screen has a new size), and whether one
// comes within a moment (the rest of an escape sequence after its ESC).
constexpr int BYTE_RESIZED = -3;
struct key_bytes {
    int (*next)(void* source);
    bool (*soon)(void* source);
    void* source;
};

int decode_terminal_key(const key_bytes& in, mouse_event& mouse);
