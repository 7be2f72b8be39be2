#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under ASan+UBSan,
# and a replay of the fuzzers' seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:suppressions=$PWD/tests/support/asan.supp" \
LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --preset sanitize -j "$jobs"

bash scripts/fuzz.sh replay
