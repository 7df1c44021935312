#!/usr/bin/env bash
# Renders every wizard window filled in with a sample job, the loader console, the About box
# and the help viewer to PNG files in <build dir>/screenshots, on a virtual X display, started
# from the output folder; then the same at scale factor 2, as on a high-density screen, to
# <build dir>/screenshots/scale2, and in a dark colour scheme to <build dir>/screenshots/dark.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out="$build/screenshots"
cmake --build "$build" --target zv_screenshots ZVSEND dist_files >/dev/null
mkdir -p "$out/scale2" "$out/dark"
cd "$build/dist"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/wizard/zv_screenshots" "$out"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2048x1536x24" \
    "$build/tests/wizard/zv_screenshots" "$out/scale2"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/wizard/zv_screenshots" "$out/dark" --dark
echo "Screenshots in $out, $out/scale2 and $out/dark"
