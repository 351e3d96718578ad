#!/usr/bin/env bash
# The demonstration: the tarn tool of a build through the library's main jobs, in a few seconds.
# Usage: tools/demo.sh BUILD_DIR [SAMPLE_PLUGIN]
set -euo pipefail
build=${1:?usage: tools/demo.sh BUILD_DIR [SAMPLE_PLUGIN]}
plugin=${2:-}
tarn="$build/tools/tarn"
out=$(mktemp -d "${TMPDIR:-/tmp}/tarn-demo.XXXXXX")
step() { printf '\n== %s\n' "$*"; }

step "Result codes by name"
"$tarn" result 0 105 1502 127

step "A test frame: colour bars over a grey ramp, 640x480 I420"
"$tarn" pattern --size 640x480 --format I420 "$out/bars.i420"

step "The frame as a picture in each of the five formats"
for ext in bmp jpg png tif gif; do
  "$tarn" convert "$out/bars.i420" "$out/bars.$ext" --from I420 --size 640x480
done
"$tarn" convert "$out/bars.i420" "$out/bars-mirrored-bright.png" --from I420 --size 640x480 --mirror --brightness 150

step "A plugin directory: the sample codec and a broken file"
mkdir -p "$out/plugins"
if [ -n "$plugin" ] && [ -f "$plugin" ]; then cp "$plugin" "$out/plugins/"; fi
printf 'not a module\n' > "$out/plugins/broken.so"
"$tarn" plugins "$out/plugins" || true   # exit 1: one module is unavailable, as intended

step "Integrity codes: sign a recording, verify it, change one byte, verify again"
head -c 2000000 /dev/urandom > "$out/recording.bin"
"$tarn" watermark sign "$out/recording.bin"
"$tarn" watermark verify "$out/recording.bin"
byte=$(od -An -tu1 -j1000000 -N1 "$out/recording.bin")
printf "\\$(printf %03o $((byte ^ 0xff)))" | dd of="$out/recording.bin" bs=1 seek=1000000 conv=notrunc status=none
echo "changed the byte at offset 1000000 of $out/recording.bin"
"$tarn" watermark verify "$out/recording.bin" || true   # exit 1: damage found, as intended

step "A holiday calendar kept as an XML document: December 2027"
"$tarn" holidays --example > "$out/calendar.xml"
echo "calendar written to $out/calendar.xml"
"$tarn" holidays "$out/calendar.xml" --month 2027-12
"$tarn" holidays "$out/calendar.xml" --date 2027-12-24 || true   # exit 1: not a holiday

echo
echo "Demonstration output is in $out"
