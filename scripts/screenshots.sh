#!/usr/bin/env bash
# Saves pictures of the desktop windows (search screen with results, file
# viewer, index paths page, monitor window) into docs/screenshots/: the real windows run on
# a virtual X display (xvfb-run) over a small sample tree indexed by the
# program. Usage: scripts/screenshots.sh [OUTPUT-FOLDER]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lw_install_packages
LW_TARGET=window_screenshots lw_build
out="${1:-$LW_ROOT/docs/screenshots}"
xvfb-run -a -s "-screen 0 1280x800x24" "$LW_BUILD/tests/app/ui/window_screenshots" "$out"
