#!/usr/bin/env bash
# Builds Larderly and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target larderly
exec build/default/screens/larderly "$@"
