#!/usr/bin/env bash
# Runs every test suite (C++, web UI, end to end) and fails when any of them fails.
# Each runner prints its own summary.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TIDEWARDEN_BUILD:-$here/build/test}"
failed=()

if [[ ${TIDEWARDEN_SAN:-} == 1 ]]; then
  # Sanitizer run (make test SAN=1). Leaks are checked in the C++ tests only: the program
  # leaves GTK's and WebKit's memory to the end of the process on purpose.
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
fi

echo "== C++ unit tests (CTest)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || failed+=("C++")

if [[ ${TIDEWARDEN_SAN:-} == 1 ]]; then
  # No leak check for the program itself; the web UI suite does not touch the build, so a
  # sanitizer run leaves it out.
  export ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}"
else
  echo "== Web UI tests (Vitest)"
  (cd "$here/ui" && npx vitest run) || failed+=("web UI")
fi

echo "== End-to-end tests (real program under Xvfb, WebKitWebDriver; files side by side)"
(cd "$here/tests/e2e" && TIDEWARDEN_BUILD="$build" python3 run_all.py -j "${E2E_JOBS:-$(nproc)}") \
  || failed+=("end to end")

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."
