// A device value: its kind, its class's state, and the extents and names
// it shares with the core and the viewer.
#include "device.h"

device::device(const device_kind& k)
    : kind(&k),
      cls(k.cls),
      state(k.cls->create ? k.cls->create() : nullptr),
      x_pixels(k.cls->x_pixels),
      y_pixels(k.cls->y_pixels),
      ndc_width(k.cls->ndc_width),
      ndc_height(k.cls->ndc_height),
      width_unit(k.cls->width_unit) {}

device::~device() {
    if (cls->destroy) cls->destroy(state);
}
