// zelkhtml: one self-contained HTML page holding the scene in world
// coordinates and the code that draws it, turned with the mouse in any
// browser, with no request leaving the page.
#pragma once

#include <cstdio>

struct device;
struct device_class;

extern const device_class html_device;

// For the device's own tests: drawing into `f`, with no dialogue.
void html_attach(device& d, FILE* f);
