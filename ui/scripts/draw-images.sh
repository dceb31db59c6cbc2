#!/usr/bin/env bash
# Draws the PNG tool icons and brand images into public/ and the bundle icons
# into context/icons/ (icoutils, icnsutils). The outputs are committed; run
# again only to change a drawing.
set -euo pipefail
cd "$(dirname "$0")/../public"
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf

# tile FILE SIZE BACKGROUND FOREGROUND LETTERS: a rounded tile with a monogram.
tile() {
  local file=$1 size=$2 bg=$3 fg=$4 letters=$5
  local r=$((size * 22 / 100)) last=$((size - 1)) pt=$((size * ${6:-52} / 100))
  "$convert" -size "${size}x${size}" xc:none \
    -fill "$bg" -draw "roundrectangle 0,0 $last,$last $r,$r" \
    -font "$font" -pointsize "$pt" -fill "$fg" -gravity center -annotate +0+0 "$letters" \
    -strip -define png:exclude-chunks=date,time "PNG32:$file"
}

tile icons/tools/aider.png 48 '#14b86a' '#ffffff' 'A' 60
tile icons/tools/hermes.png 180 '#7c4dff' '#ffffff' 'H'
tile icons/tools/nanobot.png 191 '#ff8a1f' '#1d1f24' 'nb' 46
tile icons/tools/openfang.png 190 '#b3123a' '#ffe7ec' 'F'
tile icons/tools/picoclaw.png 256 '#00a3d9' '#ffffff' 'pc' 46
tile icons/tools/zeroclaw.png 128 '#23252b' '#ff5a4e' '0'
tile brand/tolvy.png 820 '#2f6bff' '#ffffff' 'T' 56
tile brand/parvo-logo.png 512 '#15171c' '#f7f8fa' 'P' 58

# The bundle icons, scaled from the logo: the PNGs, the macOS set, and the
# Windows icon whose images (32, 16, 24, 48, 64, then 256 stored as PNG) are
# also the executable's icon group, in that order.
icons=../context/icons
sizes=$(mktemp -d)
trap 'rm -rf "$sizes"' EXIT
mkdir -p "$icons"
for size in 16 24 32 48 64 128 256 512; do
  "$convert" brand/parvo-logo.png -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time "PNG32:$sizes/$size.png"
done
cp "$sizes/32.png" "$icons/32x32.png"
cp "$sizes/128.png" "$icons/128x128.png"
cp "$sizes/256.png" "$icons/128x128@2x.png"
icotool -c -o "$icons/icon.ico" "$sizes"/{32,16,24,48,64}.png --raw="$sizes/256.png"
png2icns "$icons/icon.icns" "$sizes"/{16,32,48,128,256,512}.png >/dev/null
