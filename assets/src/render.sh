#!/bin/sh
# Renders the SVG sources into the PNGs that the program loads (needs rsvg-convert).
# The PNGs are committed, so this runs only after editing a source.
set -eu
src=$(dirname "$0")
out="$src/.."
render() { rsvg-convert -w "$3" -h "$4" -o "$out/$2" "$src/$1"; }
render logo.svg logo.png 208 112
render banner.svg banner.png 480 52
render mark.svg app.png 64 64
for name in plus minus con_ok con_fail; do
    render "$name.svg" "$name.png" 16 16
    render "$name.svg" "$name@2x.png" 32 32
done
