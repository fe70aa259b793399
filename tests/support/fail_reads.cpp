// Runs a program whose reads fail as a failing disk makes them fail: the
// kernel answers EIO (a seccomp filter, set up here before the program is
// started), so the program meets a real read error, not a simulated one.
//   fail_reads OFFSET PROGRAM [ARGS...]   pread at OFFSET or beyond fails
//   fail_reads stdin PROGRAM [ARGS...]    every read of standard input fails
// The filter is inherited by the program and nothing else changes for it.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#else
#error "fail_reads knows the system call numbers of x86-64 and AArch64 only"
#endif

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: fail_reads OFFSET|stdin PROGRAM [ARGS...]\n");
        return 2;
    }
    const bool standard_input = strcmp(argv[1], "stdin") == 0;
    const unsigned long long offset = standard_input ? 0 : strtoull(argv[1], nullptr, 10);
    const __u32 low = static_cast<__u32>(offset), high = static_cast<__u32>(offset >> 32);
    const __u32 fail = SECCOMP_RET_ERRNO | EIO;
    std::vector<sock_filter> f = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    if (standard_input) {
        // read(0, ...) fails.
        f.insert(f.end(), {
                              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 1, 0),
                              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
                              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
                              BPF_STMT(BPF_RET | BPF_K, fail),
                              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                          });
    } else {
        // pread64(fd, buffer, count, at) fails where at >= offset (64 bits:
        // its high word, then its low word).
        f.insert(f.end(), {
                              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 1, 0),
                              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[3]) + 4),
                              BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, high, 4, 0),
                              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 0, 2),
                              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[3])),
                              BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, low, 1, 0),
                              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                              BPF_STMT(BPF_RET | BPF_K, fail),
                          });
    }
    sock_fprog program = {static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        perror("fail_reads: the seccomp filter");
        return 125;
    }
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 126;
}
