#!/bin/sh
# Every command line the README shows (an indented line starting with a
# program's name, or with VAR=value before it) runs as printed, from the top
# of a copy of the tree, with the programs on PATH and the questions
# answered with their defaults: status 0 and the closing report (unless it
# asks for none with --quiet).
#   readme_test.sh SOURCE-DIR BUILD-DIR
set -e
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples" "$work/"
PATH="$build/programs:$PATH"
export PATH
cd "$work"
status=0
count=0
grep -E '^    ([A-Z_]+=[^ ]+ )?zelk[a-z]* ' "$src/README.md" | grep -v '\[' | sed 's/ *#.*//' > commands
while IFS= read -r line; do
    count=$((count + 1))
    out=$(printf '\n\n\n\n\n\n\n\n' | setsid sh -c "$line" 2>&1 < /dev/stdin) || {
        echo "*** failed: $line"; echo "$out" | tail -3; status=1; continue; }
    case "$line:$out" in
        *--quiet*) ;;  # asked for no report
        *"last viewpoint was"*) ;;
        *) echo "*** no closing report: $line"; echo "$out" | tail -3; status=1 ;;
    esac
done < commands
[ "$count" -gt 0 ] || { echo "*** no command lines found in the README"; exit 1; }
[ $status = 0 ] && echo "README: $count command lines ran as printed"
exit $status
