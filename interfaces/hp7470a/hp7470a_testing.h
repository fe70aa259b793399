// For the HP 7470A device's own tests.
#pragma once

#include <cstdio>

#include "device.h"

// Draws into `out` without the set-up dialogue, with the default geometry:
// margins 1.5 and 1.3, 8.0 by 6.2 inches.
void hp7470a_attach(device& d, FILE* out);
