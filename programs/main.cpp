// Each program is the viewer and the core drawing on one device: its line
// of the device list, this_kind.  A screen may also write what it shows to a
// file of any kind of the list.
#include "this_kind.h"
#include "viewer.h"

#ifdef ZELK_EXPORTS
extern const device_kind device_list[];
#endif

int main(int argc, char** argv) {
#ifdef ZELK_EXPORTS
    return viewer_main(argc, argv, this_kind, device_list);
#else
    return viewer_main(argc, argv, this_kind, nullptr);
#endif
}
