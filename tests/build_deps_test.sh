#!/bin/sh
# make demo on a machine without cairo's development files, shown without a
# container: pkg-config pointed at an empty folder finds no cairo.  The
# installer names the package (a dry run says it would install it, as root
# does), fails for anyone else with a message naming it, and the build's
# configuration stops naming it unless zelkpdf and zelkpng are left out on
# purpose (-DZELK_CAIRO=OFF).
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/empty"
status=0
fail() { echo "FAIL: $*"; status=1; }

export PKG_CONFIG_LIBDIR="$work/empty" PKG_CONFIG_PATH=""

out=$("$src/scripts/build-deps.sh" --dry-run) || fail "the dry run failed"
echo "$out" | grep -q '^would install:.* libcairo2-dev' || fail "the dry run does not name libcairo2-dev: $out"
out=$("$src/scripts/build-deps.sh" --dry-run --no-cairo)
echo "$out" | grep -q 'libcairo2-dev' && fail "without cairo it still wants libcairo2-dev: $out"

# As a user who cannot install: a non-zero status and the package named.
cp "$src/scripts/build-deps.sh" "$work/build-deps.sh"
if [ "$(id -u)" = 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    command -v setpriv >/dev/null 2>&1 || as_user=""
else
    as_user=""
fi
if [ -n "$as_user" ] || [ "$(id -u)" != 0 ]; then
    $as_user env PKG_CONFIG_LIBDIR="$work/empty" sh "$work/build-deps.sh" > "$work/user.out" 2>&1
    rc=$?
    [ "$rc" != 0 ] || fail "a user without libcairo2-dev got status 0"
    grep -q 'libcairo2-dev' "$work/user.out" || fail "the user is not told to install libcairo2-dev: $(cat "$work/user.out")"
fi

# The configuration stops and names the package; with -DZELK_CAIRO=OFF it
# goes on and says what is left out.
if cmake -S "$src" -B "$work/b1" -DZELK_TESTS=OFF > "$work/b1.log" 2>&1; then
    fail "configured without cairo and without -DZELK_CAIRO=OFF"
fi
grep -q 'libcairo2-dev' "$work/b1.log" || fail "the configuration does not name libcairo2-dev"
cmake -S "$src" -B "$work/b2" -DZELK_TESTS=OFF -DZELK_CAIRO=OFF > "$work/b2.log" 2>&1 ||
    fail "-DZELK_CAIRO=OFF did not configure: $(tail -5 "$work/b2.log")"
grep -q 'zelkpdf and zelkpng are not built' "$work/b2.log" || fail "-DZELK_CAIRO=OFF does not say what is left out"
[ "$status" = 0 ] && echo "ok"
exit $status
