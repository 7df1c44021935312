#!/usr/bin/env bash
# Renders every wizard window filled in with a sample job, the loader console, the About box
# and the help viewer to PNG files in <build dir>/screenshots, on a virtual X display, started
# from the output folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out="$build/screenshots"
cmake --build "$build" --target zv_screenshots ZVSEND dist_files >/dev/null
mkdir -p "$out"
cd "$build/dist"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/wizard/zv_screenshots" "$out"
echo "Screenshots in $out"
