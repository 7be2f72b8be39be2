#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under ASan+UBSan,
# and a replay of the fuzzers' seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Sanitized compiles of the network client take about 2 GB each: fit the jobs to memory.
mem_gb=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo)
asan_jobs=$(( mem_gb / 2 < jobs ? mem_gb / 2 : jobs ))
(( asan_jobs >= 1 )) || asan_jobs=1
export QT_QPA_PLATFORM=offscreen

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$asan_jobs"
# The preset sets the sanitizers' options; any report fails its test.
ctest --preset sanitize -j "$jobs"

bash scripts/fuzz.sh replay
