// The interface configuration file reader.  Each interface describes its
// set-up variables in a table of config_param records; read_config fills
// them from a small text file of "+key values" / "-key values" parameters
// and sets the interface's question switches ("+" asks, "-" does not).
#pragma once

#include <cstdint>

enum config_type : int16_t {
    CFG_INT = 1,
    CFG_CHAR = 2,
    CFG_STRING = 3,
    CFG_DOUBLE = 5,
};

struct config_param {
    char key;        // matched against the second character of a parameter token
    int16_t type;    // how each value token is converted
    int16_t* flag;   // switch set by the sign: 1 for "+", 0 for "-"; may be null
    void* value;     // receiving variable (or first array element); null: skipped
    int16_t count;   // value tokens that follow the parameter token
};

// Reads the file `name` (null: nothing to read; missing or unreadable:
// nothing changes) against `table`, which ends with a record whose key is
// NUL.  Lines are read through the caller's buffer in pieces of length-1
// characters.  An illegal parameter ends the program with status 1.
void read_config(const char* name, const config_param* table, char* buffer, int length);
