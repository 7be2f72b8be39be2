#!/usr/bin/env bash
# Renders each scene of the app offscreen to docs/screens/*.png, for looking at the layout.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target larderly_render
QT_QPA_PLATFORM=offscreen build/default/screens/larderly_render docs/screens
