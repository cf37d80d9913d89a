#!/usr/bin/env bash
# Fuzzes every parser target for SECONDS each, two at a time, starting from the delivered files
# and the committed corpus (tests/fuzz/corpus/<target>), and prints each target's executions and
# findings. A finding (crash, sanitizer report, time-out, leak) is kept under fuzz-findings/ in the
# build folder; add it to the target's corpus folder once fixed, so make test replays it.
# Usage: fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$1"
seconds="${2:-60}"
here="$(cd "$(dirname "$0")/.." && pwd)"
program="$build/bin/fuzz_parsers"
findings="$build/fuzz-findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

targets=$( (LINKWRIGHT_FUZZ_TARGET=? "$program" -runs=0 2>&1 || true) | sed -n 's/^Set LINKWRIGHT_FUZZ_TARGET to one of: //p')

fuzz_one() {
  local target="$1"
  mkdir -p "$work/$target"
  LINKWRIGHT_FUZZ_TARGET="$target" LINKWRIGHT_FUZZ_SEED_DIR="$work/$target" \
    "$program" "$work/$target" "$here/tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" > "$work/$target.log" 2>&1 || true
  local runs found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  found=$(ls "$findings" | grep -c "^$target-" || true)
  printf '%-20s %12s executions  %s findings\n' "$target" "${runs:-?}" "$found"
  if [ "$found" != 0 ]; then grep -E "ERROR|SUMMARY|runtime error" "$work/$target.log" | head -5; fi
}

export -f fuzz_one
export program here work findings seconds
printf '%s\n' $targets | xargs -P 2 -I{} bash -c 'fuzz_one {}'
