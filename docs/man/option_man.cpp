// Prints the LONG OPTIONS section of the man pages, made from the option
// table the programs parse with: the pages cannot list an option the
// programs do not take, or miss one they do.
#include <cstdio>

#include "request.h"

int main() {
    fputs(long_options_man().c_str(), stdout);
    return 0;
}
