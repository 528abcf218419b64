#!/usr/bin/env bash
# Runs each fuzzing harness for the given number of seconds (default 5) from its seeds in
# fuzz/corpus/, in a scratch folder, so that nothing a run finds lands in the repository. A crash
# or a failed check stops the run with the harness's report and keeps the scratch folder, where
# libFuzzer left the input that caused it. The harnesses are built beforehand into build-fuzz/
# (or GRODLIN_FUZZ_DIR): see cmake/sturdy.cmake.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
bin=${GRODLIN_FUZZ_DIR:-$root/build-fuzz}
work=$(mktemp -d)
for harness in drop_file record league journal packet; do
  mkdir -p "$work/$harness"
  cp "$root/fuzz/corpus/$harness/"* "$work/$harness/"
  if ! (cd "$work" && "$bin/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "$work/$harness" >"$work/$harness.log" 2>&1); then
    tail -40 "$work/$harness.log"
    echo "fuzz_$harness failed; the input and the log are in $work" >&2
    exit 1
  fi
  echo "fuzz_$harness: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$harness.log")"
done
rm -rf "$work"
