#!/usr/bin/env bash
# Runs one fuzz harness over its seeds and corpus.
#   run_harness.sh HARNESS BUILD_DIR ci   [libFuzzer options]   a fresh corpus under BUILD_DIR/ci-corpus
#   run_harness.sh HARNESS BUILD_DIR keep [libFuzzer options]   the kept corpus under BUILD_DIR/corpus
# Crash inputs go to BUILD_DIR/crashes/<harness>-*.
set -euo pipefail
exe=$1
build=$2
kind=$3
shift 3
name=$(basename "$exe" _fuzz)
here=$(dirname "$0")
if [ "$kind" = ci ]; then
  corpus=$build/ci-corpus/$name
  rm -rf "$corpus"
else
  corpus=$build/corpus/$name
fi
mkdir -p "$corpus" "$build/crashes" "$build/seeds/$name"
# Longer inputs than a loader's files need only slow a harness down as its corpus grows: a string
# table's lookups run over every row, an area's and a collision image's work grows with their
# elements, and every folder and file of a card input is one more host entry that each card call
# checks again (8 KB still holds a save's five files, one longer than the largest buffer).
# Options given after these override them.
case $name in
  sot) max_len=1024 ;;
  stage_area | stage_area_draw | collision | memcard) max_len=8192 ;;
  *) max_len=65536 ;;
esac
# Inputs that once broke the harness (fuzz/findings/<harness>/, kept in the tree) are replayed
# with the seeds on every run.
findings=()
if [ -d "$here/findings/$name" ]; then findings=("$here/findings/$name"); fi
# Standard output is the game's own printing (refusals of bad data); errors stay on stderr.
# LeakSanitizer stays off: the game's memory is the EE arena, which it cannot see, and its scan of
# the running stack would stop at the EE stack's guard page.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "$exe" -detect_leaks=0 -dict="$here/formats.dict" -artifact_prefix="$build/crashes/$name-" -close_fd_mask=1 \
  -print_final_stats=1 -max_len=$max_len -rss_limit_mb=4096 -timeout=10 "$@" "$corpus" "$build/seeds/$name" "${findings[@]}"
