// The .npy header reader, then the whole of a binary file's reading: the
// input is a file, mapped as the programs map one, scanned and counted, and
// read again in two shares as two processes read it.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binary.h"
#include "error.h"
#include "request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    binary_layout l;
    std::string why;
    const bool ok = parse_npy_header(data, size, l, why);
    if (!ok) {
        if (why.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (l.data_offset > size || l.data_offset % (l.float64 ? 8 : 4) || l.cols < 3 || l.rows < 0 ||
        l.data_bytes() > (uint64_t(1) << 62))
        __builtin_trap();
    // The file itself: mapped, checked against its length, scanned, counted.
    const int fd = memfd_create("fuzz_npy", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        try {
            const auto f = binary_file::map(fd, "fuzzed.npy", false);
            if (l.data_offset + f->layout().data_bytes() > size) __builtin_trap();
            request r;
            const binary_scan s = scan_binary(*f, 0, f->rows(), r);
            if (s.points > f->rows()) __builtin_trap();
            density_view v;
            v.matrix[0][0] = v.matrix[1][1] = v.matrix[2][2] = 1;
            for (int k = 0; k < 3; k++) v.inside_lo[k] = -1e30, v.inside_hi[k] = 1e30;
            v.window[1] = 99, v.window[3] = 99;
            v.width = v.height = 10;
            v.unit[0] = v.unit[1] = 10;
            std::vector<uint64_t> counts(100, 0);
            f->count(v, 0, f->rows(), counts.data());
            uint64_t total = 0;
            for (uint64_t c : counts) total += c;
            if (total > static_cast<uint64_t>(f->rows())) __builtin_trap();
            // Read in two shares with pread (as two processes would), the
            // same points: the same scan, the same counts.
            binary_scan shared;
            std::vector<uint64_t> shared_counts(100, 0);
            for (int rank = 0; rank < 2; rank++) {
                const auto part = binary_part::open(fd, "fuzzed.npy", false, rank, 2);
                shared.merge(part->scan(r));
                part->count(v, shared_counts.data());
            }
            if (shared.points != s.points || shared.inside != s.inside || shared_counts != counts) __builtin_trap();
            for (int k = 0; k < 3; k++)
                if (!(shared.min[k] == s.min[k] || (std::isnan(shared.min[k]) && std::isnan(s.min[k]))) ||
                    !(shared.max[k] == s.max[k] || (std::isnan(shared.max[k]) && std::isnan(s.max[k]))))
                    __builtin_trap();
        } catch (const zelk_error&) {
            // Refused (a file shorter than its header says): as it must be.
        }
    }
    close(fd);
    return 0;
}
