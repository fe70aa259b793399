#!/bin/sh
# `cmake --install` puts every program of the device list and its man page
# under a prefix, and the installed programs run.
#   install_test.sh BUILD-DIR PROGRAM...
set -e
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
status=0
for p in "$@"; do
    upper=$(echo "$p" | tr a-z A-Z)
    [ -x "$prefix/bin/$p" ] || { echo "missing program $p"; status=1; }
    page="$prefix/share/man/man1/$p.1"
    grep -q "^.TH $upper 1" "$page" 2>/dev/null || { echo "missing or bad man page $p.1"; status=1; }
    grep -q "CONFIGURATION KEYS" "$page" 2>/dev/null || { echo "$p.1 lacks its keys"; status=1; }
    grep -q "^\.BR $p (1)" "$page" 2>/dev/null && { echo "$p.1 lists itself under SEE ALSO"; status=1; }
    "$prefix/bin/$p" | grep -q "^ZELK   version 1.51, interface" || { echo "$p does not run"; status=1; }
    if command -v groff > /dev/null 2>&1; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || { echo "$p.1: $warnings"; status=1; }
    fi
done
[ $status = 0 ] && echo "installed: $# programs and $# man pages"
exit $status
