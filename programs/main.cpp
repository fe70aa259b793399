// Each program is the viewer and the core bound to one output interface;
// which one is decided by what the program links.
#include "viewer.h"

int main(int argc, char** argv) { return viewer_main(argc, argv); }
