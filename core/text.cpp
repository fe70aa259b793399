// Text output: a string at the current position, in the device's own
// size, font and direction.  Only the reference point is clipped.
#include "core.h"
#include "core_state.h"
#include "device.h"

static bool is_blank_char(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void graphics_core::text(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p && is_blank_char(*p)) p++;
    if (*p == 0) return;
    if (dev_class().world_point) {  // every label, wherever the view puts it
        const double at[3] = {current_position.x, current_position.y, current_position.z};
        if (!device_open) setup_pipeline();
        dev_class().world_point(*dev, at, 0, 0);
        dev_class().move(*dev, 0, 0);
        dev_class().text(*dev, s);
        dev_class().world_point(*dev, nullptr, 0, 0);
        return;
    }
    if (!current_device_point_visible()) return;
    if (!device_open) setup_pipeline();
    dev_class().move(*dev, device_position[0], device_position[1]);
    dev_class().text(*dev, s);
}
