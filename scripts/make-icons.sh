#!/bin/sh
# Draws the program's icon for the desktop's icon theme (hicolor), as the package
# installs it: a scalable SVG, written here as drawing commands, and 48 and 256 px PNG
# pictures drawn from it (rsvg-convert) and written with ImageMagick. The pictures are
# committed; the build does not run this.
#
#   packaging/icons/brisktune.svg      scalable, 64 x 64 user units
#   packaging/icons/brisktune-48.png   48 x 48
#   packaging/icons/brisktune-256.png  256 x 256
#
# The drawing is the one of converter/resources/icon-32.png (scripts/make-artwork.sh):
# a rounded blue square with a lighter band, and a white note.
set -eu
cd "$(dirname "$0")/.."
command -v convert >/dev/null || { echo "make-icons: ImageMagick (convert) is needed: apt-get install imagemagick" >&2; exit 1; }
command -v rsvg-convert >/dev/null || { echo "make-icons: rsvg-convert is needed: apt-get install librsvg2-bin" >&2; exit 1; }
out=packaging/icons
mkdir -p "$out"

cat > "$out/brisktune.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <title>Brisktune</title>
  <rect x="2" y="2" width="60" height="60" rx="12" ry="12" fill="#1d5fae" stroke="#0b2f66" stroke-width="2"/>
  <rect x="5" y="5" width="54" height="26" rx="9" ry="9" fill="#4a93e6"/>
  <g fill="#ffffff">
    <ellipse cx="22" cy="46" rx="9" ry="7"/>
    <ellipse cx="44" cy="40" rx="9" ry="7"/>
    <rect x="28" y="14" width="4" height="32"/>
    <rect x="50" y="8" width="4" height="32"/>
    <polygon points="28,14 54,8 54,17 28,23"/>
  </g>
</svg>
SVG

# Each size is drawn from the SVG at that size (sharp edges, not a scaled picture),
# and written without time stamps or other chunks that change per run.
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" -f png "$out/brisktune.svg" |
    convert png:- -strip -define png:exclude-chunks=date,time PNG32:"$out/brisktune-$size.png"
done
echo "make-icons: written $out/brisktune.svg brisktune-48.png brisktune-256.png"
