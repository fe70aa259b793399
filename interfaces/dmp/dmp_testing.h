// For the DMP device's own tests.
#pragma once

#include <cstdio>

#include "device.h"

// Draws into `out` without the set-up dialogue, with the plot area the
// default answers give.
void dmp_attach(device& d, FILE* out);

// 7 or 29 once init has chosen the model, else 0.
int dmp_plotter_model(device& d);
