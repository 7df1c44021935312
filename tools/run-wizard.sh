#!/usr/bin/env bash
# Starts the wizard from its output folder, which is also where it looks for its files.
set -euo pipefail
dist=$(cd "$1" && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the wizard on: run 'make run' from a desktop session, or 'xvfb-run -a make run' for a virtual one." >&2
    exit 1
fi
cd "$dist"
exec ./zelvane
