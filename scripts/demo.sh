#!/bin/sh
# Plots the shipped helix with zelkps and zelksvg and the default set-up
# answers, and renders the PostScript page to PNG when Ghostscript is there.
set -e
BUILD=${BUILD:-build}
demo="$BUILD/demo"
mkdir -p "$demo"
cp examples/helix.dat "$demo/"
cd "$demo"
printf '\n\n\n' | ../programs/zelkps helix.dat
echo
printf '\n' | ../programs/zelksvg helix.dat -m 211
echo
if command -v gs >/dev/null 2>&1; then
    # The page is landscape: turn it so that the plot stands upright.
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 \
       -dDEVICEWIDTHPOINTS=792 -dDEVICEHEIGHTPOINTS=612 -dFIXEDMEDIA \
       -sOutputFile=helix.png -c "0 612 translate -90 rotate" -f helix.ps
    echo "demo: wrote $demo/helix.ps, $demo/helix.svg and $demo/helix.png"
else
    echo "demo: wrote $demo/helix.ps and $demo/helix.svg (install Ghostscript for a PNG of the page)"
fi
