// What a program owns of the device contract, from its line in the device
// list (compiled once per program with its values).
#include "device.h"

const char* const dev_program = ZELK_PROGRAM;
const char* const dev_default_config = ZELK_DEFAULT_CONFIG;
const char* const dev_extension = ZELK_EXTENSION;
