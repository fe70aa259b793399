#!/bin/sh
# A plot is a value: the core and the viewer keep no mutable state at
# namespace or file scope (several plots, views and drawings live in one
# process, on threads).  Lists the data objects of the objects given that
# lie in writable sections (.data, .bss, thread-local .tdata and .tbss; not
# .data.rel.ro, which is read-only once relocated, nor .rodata), and fails
# on any not named below with its reason.
#   no_global_state.sh "OBJECT;OBJECT;..."   (a CMake list)
#
# Allowed, with the reason:
#   DW.ref.<symbol>  the exception tables' pointer to the personality
#                    routine (or a type thrown), which the compiler emits
#                    for every object that throws or catches and the
#                    linker fills in: no state of ours.
#   fast_float::detail::rounds_to_nearest()::fmin
#                    the number reader's volatile float constant that it
#                    reads to learn the rounding mode, and never writes.
#   __odr_asan.<symbol>
#                    AddressSanitizer's marker for a global defined in
#                    one place (under make sanitize only).
IFS=';'
set -- $1
unset IFS
[ $# -gt 10 ] || { echo "too few objects given: $#"; exit 1; }
for object in "$@"; do
    objdump -t -C "$object" | awk -v file="${object##*/}" '
        # address, flags, section, size, name: the data objects in writable sections.
        / O / {
            section = ""
            for (i = 2; i <= NF; i++) if ($i ~ /^[.*]/) { section = $i; at = i; break }
            if (section ~ /^\.(data\.rel\.ro|rodata)/ || section !~ /^\.(data|bss|tdata|tbss)/) next
            name = ""
            for (i = at + 2; i <= NF; i++) if ($i != ".hidden") name = name (name == "" ? "" : " ") $i
            if (name ~ /^DW\.ref\./ || name ~ /^__odr_asan\./ || name == "fast_float::detail::rounds_to_nearest()::fmin") {
                allowed++
                next
            }
            printf "writable data at namespace or file scope: %s: %s (%s)\n", file, name, section
            bad++
        }
        END { exit bad ? 1 : 0 }' || status=1
done
[ "${status:-0}" = 0 ] && echo "no mutable state in the $# objects of the core and the viewer"
exit "${status:-0}"
