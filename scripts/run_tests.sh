#!/usr/bin/env bash
# Runs every test suite (C++, web UI, end to end) and fails when any of them fails; each runner
# prints its own summary. `run_tests.sh ctest|vitest|e2e [ARGS...]` runs one suite, passing the
# arguments on (e.g. `run_tests.sh ctest -R WorkspaceLoad`, `run_tests.sh e2e test_tray.py`).
#
# Started as root, it runs the suites as the unprivileged test user (scripts/test_user.sh);
# started by anyone else, as that user. Whatever the tests write goes to temporary folders,
# never into the checkout.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${TIDEWARDEN_BUILD:-$here/build/test}" && pwd)" || exit 1
source "$here/scripts/test_user.sh"

if [[ $(id -u) -eq 0 ]]; then
  if ! id -u "$TEST_USER" >/dev/null 2>&1; then
    echo "make test: the test user $TEST_USER is missing (scripts/setup.sh creates it when" \
      "TIDEWARDEN_TEST_USER=1, as make test sets); the tests are not run as root instead." >&2
    exit 1
  fi
  grant_test_user_read "$here" "$build" || exit 1
  echo "== Running the tests as $TEST_USER (uid $(id -u "$TEST_USER")), not as root"
  run_as_test_user env TIDEWARDEN_BUILD="$build" "$here/scripts/run_tests.sh" "$@"
  exit $?
fi

suite="${1:-all}"
(($#)) && shift
case $suite in
  all | ctest | vitest | e2e) ;;
  *)
    echo "usage: scripts/run_tests.sh [ctest|vitest|e2e [ARGS...]]" >&2
    exit 2
    ;;
esac
if [[ $suite == all && $# -gt 0 ]]; then
  echo "usage: scripts/run_tests.sh [ctest|vitest|e2e [ARGS...]]" >&2
  exit 2
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tidewarden-tests.XXXXXX")" || exit 1
trap 'rm -rf "$scratch"' EXIT
# Python's byte code and the web UI's caches go to the scratch folder.
export PYTHONPYCACHEPREFIX="$scratch/pycache"
export TIDEWARDEN_UI_CACHE="$scratch/vite"
# The end-to-end tests' screenshots are kept only for a run that asks for them.
export TIDEWARDEN_SCREENSHOTS="${TIDEWARDEN_SCREENSHOTS:-$scratch/screenshots}"
# npx asks the registry whether npm is out of date unless told not to; the tests stay offline.
export NPM_CONFIG_UPDATE_NOTIFIER=false
failed=()

if [[ ${TIDEWARDEN_SAN:-} == 1 ]]; then
  # Sanitizer run (make test SAN=1). Leaks are checked in the C++ tests only: the program
  # leaves GTK's and WebKit's memory to the end of the process on purpose.
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
fi

if [[ $suite == all || $suite == ctest ]]; then
  echo "== C++ unit tests (CTest)"
  # CTest keeps its logs in the folder it is started in: a folder of its own that includes the
  # build's tests keeps them out of the build.
  mkdir -p "$scratch/ctest"
  printf 'include("%s/CTestTestfile.cmake")\n' "$build" >"$scratch/ctest/CTestTestfile.cmake"
  ctest --test-dir "$scratch/ctest" --output-on-failure -j "$(nproc)" "$@" || failed+=("C++")
fi

if [[ ${TIDEWARDEN_SAN:-} == 1 ]]; then
  # No leak check for the program itself; the web UI suite does not touch the build, so a
  # sanitizer run leaves it out.
  export ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}"
elif [[ $suite == all || $suite == vitest ]]; then
  echo "== Web UI tests (Vitest)"
  # The runner loader reads the configuration without writing a bundled copy beside it.
  (cd "$here/ui" && npx vitest run --configLoader runner "$@") || failed+=("web UI")
fi

if [[ $suite == all || $suite == e2e ]]; then
  echo "== End-to-end tests (real program under Xvfb, WebKitWebDriver; files side by side)"
  (cd "$here/tests/e2e" && TIDEWARDEN_BUILD="$build" python3 run_all.py -j "${E2E_JOBS:-$(nproc)}" "$@") \
    || failed+=("end to end")
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."
