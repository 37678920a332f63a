#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for the given seconds each (default 60), at most two
# at a time, on its seed corpus (tests/fuzz/corpus/<target>) plus what earlier runs found
# (build/fuzz/corpus/<target>), and prints per target: executions, coverage, crashes.
# Fails when any target crashed; the crashing inputs stay in build/fuzz/crashes/<target>/.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-60}}"
parallel="${FUZZ_PARALLEL:-2}"
out="$here/build/fuzz"
targets=()
for t in "$out"/fuzz_*; do [[ -x $t && -f $t ]] && targets+=("$(basename "$t")"); done
# FUZZ_TARGETS="a b" runs only those (names without "fuzz_").
if [[ -n ${FUZZ_TARGETS:-} ]]; then targets=(); for t in $FUZZ_TARGETS; do targets+=("fuzz_$t"); done; fi
((${#targets[@]})) || { echo "fuzz: no targets in $out (run make build-fuzz)"; exit 1; }

# A short allocation context keeps the runs fast; a crash input replays with full detail.
# Freed memory is kept rather than handed back to the system: on a busy machine that hand-back
# can stall for longer than the hang limit and end a run with a false timeout.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:malloc_context_size=4:allocator_release_to_os_interval_ms=-1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local name=$1 short=${1#fuzz_}
  local work="$out/corpus/$short" crashes="$out/crashes/$short" seeds="$here/tests/fuzz/corpus/$short"
  mkdir -p "$work" "$crashes"
  local dirs=("$work")
  [[ -d $seeds ]] && dirs+=("$seeds")
  # -rss_limit_mb and -timeout make unbounded memory and hangs count as crashes. The hang limit
  # (FUZZ_TIMEOUT seconds) is far above any input's real time: on a busy machine a low-priority
  # run can wait tens of seconds for the processor, and that is not a hang.
  # FUZZ_RUNS=N runs N inputs per target instead of a time.
  local limit=(-max_total_time="$seconds")
  [[ -n ${FUZZ_RUNS:-} ]] && limit=(-runs="$FUZZ_RUNS")
  (cd "$crashes" && "$out/$name" "${limit[@]}" -timeout="${FUZZ_TIMEOUT:-120}" -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-1024}" \
    -print_final_stats=1 -artifact_prefix="$crashes/" "${dirs[@]}" >"$out/$short.log" 2>&1)
  echo $? >"$out/$short.status"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  ((++running >= parallel)) && { wait -n; ((running--)); }
done
wait

failed=0
printf '%-18s %14s %8s %8s %8s\n' target executions cov ft crashes
for name in "${targets[@]}"; do
  short=${name#fuzz_}
  log="$out/$short.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -oE '(#[0-9]+).*cov: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | grep -o '[0-9]*' || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -o '[0-9]*' || true)
  # libFuzzer also keeps inputs that merely ran slowly ("slow-unit-"): notes, not crashes.
  crashes=$(find "$out/crashes/$short" -type f ! -name 'slow-unit-*' | wc -l)
  status=$(cat "$out/$short.status" 2>/dev/null || echo 1)
  if [[ $status != 0 ]] && ((crashes == 0)); then crashes="?"; fi
  printf '%-18s %14s %8s %8s %8s\n' "$short" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$crashes"
  if [[ $status != 0 || $crashes != 0 ]]; then
    failed=1
    echo "  $short: see $log and $out/crashes/$short/"
  fi
done
exit $failed
