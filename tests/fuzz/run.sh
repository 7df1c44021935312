#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in their own build folder and runs each for
# the given number of seconds, starting from its seed corpus and dictionary. New inputs stay in
# the build folder; a crash stops the run and its input is kept there, to be saved under
# tests/fuzz/crashes/<target>/ as a reproducer that `make test` replays.
set -euo pipefail
build_dir=${1:?build folder}
seconds=${2:-180}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_dir=$source_dir/tests/fuzz
targets=(ini image loader_command profile since)

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DZV_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "${JOBS:-2}" --target "${targets[@]/#/fuzz_}" >/dev/null

# The INI and profile targets save a file at every run, each save synced to disk.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

status=0
for name in "${targets[@]}"; do
    work=$build_dir/fuzz/$name
    mkdir -p "$work/corpus" "$work/crashes"
    echo "== fuzz_$name for ${seconds}s"
    if ! "$build_dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$fuzz_dir/$name.dict" -artifact_prefix="$work/crashes/" -close_fd_mask=1 \
        "$work/corpus" "$fuzz_dir/corpus/$name" 2>"$work/log"; then
        status=1
        echo "fuzz_$name found a fault; its input is in $work/crashes/"
    fi
    grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY" "$work/log" || true
done
exit $status
