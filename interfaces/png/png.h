// The PNG device (program zelkpng): an antialiased image at a settable
// resolution, its solid lines painted by the line painter, its dashes,
// labels and faces drawn by cairo, the file written by png_file.
#pragma once

#include "device.h"

extern const device_class png_device;
