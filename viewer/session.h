// A screen's session: what the key commands and the mouse keep between
// keys, what the status line says, and the devices the view can be
// written with.  Only a screen (a device whose hardcopy is 0) has one.
#pragma once

#include <string>

#include "device.h"

// The status line's hint at the start, shown until the first key.
inline constexpr const char start_hint[] = "after data is plotted, type 'Q' to exit or '?' for help display";

struct session {
    // The devices the view can be written with (`w`), a list ended by a
    // null program; null: none.
    const device_kind* exports = nullptr;
    // Where a drag began (its last cell), or -1.
    int drag_col = -1, drag_row = -1;
    // What the status line shows; the device points into these.
    std::string message;     // what the viewer last said
    std::string view_status;  // the view, briefly
    std::string view_report;  // the closing report as it would be now
};
