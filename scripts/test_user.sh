# Sourced by setup.sh and run_tests.sh, and run by hand as `scripts/test_user.sh COMMAND...`.
#
# Root reads unreadable files, writes into read-only folders and removes what a user cannot,
# so tests run as root prove nothing about file modes. Started as root, the test suites
# therefore run as this system user (no login shell, no password), with HOME, the XDG
# folders and TMPDIR in a fresh temporary folder the user owns. The checkout stays root's:
# the user is only granted read (and traverse on the folders above it), so nothing a test
# writes can land in it.

TEST_USER=tidewarden-test

# Creates the user once. Fails, saying why, where it cannot be created: the tests must never
# quietly run as root instead.
ensure_test_user() {
  id -u "$TEST_USER" >/dev/null 2>&1 && return 0
  local useradd
  if ! useradd=$(PATH="$PATH:/usr/sbin:/sbin" command -v useradd); then
    echo "setup: make test runs the tests as the unprivileged user $TEST_USER, and this machine has" \
      "no useradd to create it (Debian's passwd package); the tests are not run as root instead." >&2
    return 1
  fi
  echo "setup: creating the unprivileged test user $TEST_USER"
  "$useradd" --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin --comment "tidewarden desktop tests" "$TEST_USER"
}

# Runs a command as the test user (which must exist); stdin, stdout and stderr stay the caller's.
_as_test_user() {
  setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --init-groups -- "$@"
}

# Lets the test user read each given tree and traverse every folder above it. A checkout made
# with umask 022 under /work needs nothing; one under /root (0700), or made with umask 077,
# gets ACL entries for this one user where it lacks access, kept for the next run.
grant_test_user_read() {
  local tree dir
  for tree in "$@"; do
    dir=$(dirname "$tree")
    while :; do
      if ! _as_test_user test -x "$dir"; then
        _test_user_acl "u:$TEST_USER:x" "$dir" || return 1
      fi
      [[ $dir == / ]] && break
      dir=$(dirname "$dir")
    done
    # What the user cannot read, as the user sees it: a folder it cannot enter hides what is
    # inside, so each round opens one more level, and a tree granted before costs one look.
    local -a blocked=() before=()
    while :; do
      mapfile -d "" blocked < <(_as_test_user find "$tree" \( -type d ! \( -readable -executable \) -prune -print0 \) \
        -o \( ! -type d ! -type l ! -readable -print0 \) 2>/dev/null)
      ((${#blocked[@]})) || break
      if [[ "${blocked[*]}" == "${before[*]}" ]]; then
        echo "make test: $TEST_USER still cannot read $blocked after an ACL entry let it" >&2
        return 1
      fi
      _test_user_acl "u:$TEST_USER:rX" "${blocked[@]}" || return 1
      before=("${blocked[@]}")
    done
  done
}

_test_user_acl() {
  local entry=$1
  shift
  if ! command -v setfacl >/dev/null 2>&1; then
    echo "make test: $TEST_USER cannot read $1, and setfacl (Debian's acl package) is missing to let it" >&2
    return 1
  fi
  printf '%s\0' "$@" | xargs -0 setfacl -m "$entry" || {
    echo "make test: could not let $TEST_USER read $1 (above: the file system's answer)" >&2
    return 1
  }
}

# Runs a command as the test user in a fresh temporary home (HOME, XDG_*, TMPDIR), removed
# afterwards; the identity and session variables of the caller are not passed on. Its exit
# code is the command's.
run_as_test_user() {
  local base code
  base=$(mktemp -d "/tmp/$TEST_USER.XXXXXX") || return 1
  # Also when the run is interrupted: the callers exit right after this.
  trap "rm -rf '$base'" EXIT
  mkdir -p "$base/home/.config" "$base/home/.cache" "$base/home/.local/share" "$base/home/.local/state" \
    "$base/runtime" "$base/tmp"
  chmod 0700 "$base/home" "$base/runtime"
  chown -R "$TEST_USER:$TEST_USER" "$base"
  local -a drop=()
  local name
  for name in $(compgen -e); do
    case $name in
      HOME | USER | LOGNAME | MAIL | XDG_* | DBUS_SESSION_BUS_ADDRESS | DISPLAY | WAYLAND_DISPLAY | XAUTHORITY | \
        SSH_AUTH_SOCK | SUDO_* | TMPDIR | OLDPWD) drop+=(-u "$name") ;;
    esac
  done
  _as_test_user env "${drop[@]}" \
    HOME="$base/home" USER="$TEST_USER" LOGNAME="$TEST_USER" \
    XDG_CONFIG_HOME="$base/home/.config" XDG_CACHE_HOME="$base/home/.cache" \
    XDG_DATA_HOME="$base/home/.local/share" XDG_STATE_HOME="$base/home/.local/state" \
    XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp" "$@"
  code=$?
  rm -rf "$base"
  trap - EXIT
  return "$code"
}

# `scripts/test_user.sh COMMAND...` as root: any command as the test user in a fresh home (for
# the suites, scripts/run_tests.sh SUITE ARGS... does this and keeps their logs out of the build).
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -uo pipefail
  if (($# == 0)); then
    echo "usage: scripts/test_user.sh COMMAND..." >&2
    exit 2
  fi
  if [[ $(id -u) -ne 0 ]]; then exec "$@"; fi
  ensure_test_user || exit 1
  grant_test_user_read "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" || exit 1
  run_as_test_user "$@"
  exit $?
fi
