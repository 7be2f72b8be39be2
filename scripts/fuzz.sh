#!/usr/bin/env bash
# scripts/fuzz.sh replay          replays every seed corpus once (part of the test command)
# scripts/fuzz.sh run [SECONDS]   fuzzes the keyed unarchiver (default 600 s)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-replay}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_unarchiver
fuzzer=build/fuzz/tests/foundation/fuzz_unarchiver
corpus=tests/foundation/corpus
case "$mode" in
  replay)
    "$fuzzer" -runs=0 "$corpus"
    echo "fuzz corpus replay: passed"
    ;;
  run)
    work=build/fuzz/corpus
    mkdir -p "$work"
    "$fuzzer" -max_total_time="${2:-600}" -max_len=65536 -timeout=10 \
      -dict=tests/foundation/fuzz_unarchiver.dict "$work" "$corpus"
    ;;
  *) echo "usage: $0 replay|run [SECONDS]" >&2; exit 2 ;;
esac
