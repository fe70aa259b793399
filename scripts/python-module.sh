#!/bin/sh
# Points Debian's python3 at the module the build made (BUILD/python/zelk):
# a zelk.pth file in the user's site-packages names that folder, so that
# `python3 -c 'import zelk'` works from anywhere, and a new build is what it
# imports.  No download, nothing installed system-wide; to undo, remove the
# file this prints.
#   scripts/python-module.sh [BUILD]
build=$(cd "${1:-build}" && pwd) || exit 1
python=/usr/bin/python3
[ -f "$build/python/zelk/__init__.py" ] || { echo "no module in $build/python (cmake --build $build --target zelk_python)" >&2; exit 1; }
site=$("$python" -c 'import site; print(site.getusersitepackages())') || exit 1
mkdir -p "$site" || exit 1
echo "$build/python" > "$site/zelk.pth" || exit 1
# It imports, from somewhere else than the tree.
(cd / && "$python" -c 'import zelk; zelk.formats()') || { echo "python3 cannot import zelk from $build/python" >&2; exit 1; }
echo "$site/zelk.pth: $python imports zelk from $build/python"
