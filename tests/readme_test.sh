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

# The lines that put the programs on the PATH, as printed: the export from
# the top of a clone whose build/ is this build, and make install into a
# home of our own (with this build's folder, so that nothing is rebuilt).
export_line=$(grep -E '^    export PATH=' "$src/README.md" | sed 's/^ *//; s/ *#.*//' | head -1)
install_line=$(grep -E '^    make install ' "$src/README.md" | sed 's/^ *//; s/ *#.*//' | head -1)
if [ -z "$export_line" ] || [ -z "$install_line" ]; then
    echo "*** the README does not say how to put the programs on the PATH"; status=1
else
    mkdir -p clone
    ln -s "$build" clone/build
    found=$(cd clone && env PATH=/usr/bin:/bin sh -c "$export_line; command -v zelkps") || found=
    if [ "$found" != "$work/clone/build/programs/zelkps" ]; then
        echo "*** after \"$export_line\", zelkps is \"$found\""; status=1
    fi
    mkdir -p home
    if ! out=$(cd "$src" && env HOME="$work/home" BUILD="$build" sh -c "$install_line" 2>&1); then
        echo "*** failed: $install_line"; echo "$out" | tail -3; status=1
    else
        for program in zelk zelkps zelkhp zelkhi zelkli zelksvg; do
            [ -x "home/.local/bin/$program" ] || { echo "*** $install_line installed no $program"; status=1; }
            [ -f "home/.local/share/man/man1/$program.1" ] || { echo "*** $install_line installed no man page for $program"; status=1; }
        done
        # The installed program runs by name from the PATH the README names.
        if ! out=$(env HOME="$work/home" PATH="$work/home/.local/bin:/usr/bin:/bin" \
                   sh -c 'zelkps examples/helix.dat --batch --quiet --output helix.ps' 2>&1) ||
           ! head -c 2 helix.ps | grep -q '%!'; then
            echo "*** the installed zelkps did not plot the helix"; echo "$out" | tail -3; status=1
        fi
    fi
fi
[ $status = 0 ] && echo "README: $count command lines ran as printed, and the PATH and make install lines"
exit $status
