#!/bin/sh
# Plots the shipped helix with every program that writes a file, with the
# default set-up answers, and renders the PostScript page to PNG when
# Ghostscript is there.
set -e
BUILD=${BUILD:-build}
demo="$BUILD/demo"
mkdir -p "$demo"
cp examples/helix.dat "$demo/"
cd "$demo"
made=""
for program in zelkps zelkhp zelkhi zelkli zelksvg zelkpdf zelkpng; do
    [ -x "../programs/$program" ] || continue
    # Every question takes its default (zelkhi's paper prompt takes a key).
    printf '\n\n\n\n\n\n\n\n\n\n' | "../programs/$program" helix.dat -m 211 > "$program.log"
    made="$made $program"
done
echo "demo: plotted $demo/helix.dat with$made:"
ls helix.ps helix.hp helix.hi helix.li helix.svg helix.pdf helix.png 2>/dev/null | sed 's/^/    /'
echo "the programs are in $BUILD/programs: export PATH=\"\$PWD/$BUILD/programs:\$PATH\" runs them by name"
if command -v gs >/dev/null 2>&1; then
    # The page is landscape: turn it so that the plot stands upright.
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 \
       -dDEVICEWIDTHPOINTS=792 -dDEVICEHEIGHTPOINTS=612 -dFIXEDMEDIA \
       -sOutputFile=helix-page.png -c "0 612 translate -90 rotate" -f helix.ps
    echo "    helix-page.png (the PostScript page, rendered by Ghostscript)"
fi
