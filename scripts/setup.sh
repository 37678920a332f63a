#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine. Idempotent: when every
# package is present and ui/node_modules matches the lock file, it returns in a moment.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libasio-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev
  libzip-dev libbrotli-dev libsecret-1-dev libdbusmenu-glib-dev libicu-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-gi gir1.2-glib-2.0 gir1.2-atspi-2.0
  gnome-keyring gir1.2-secret-1 minisign
  openssl curl xz-utils
  x11-utils acl
)

# make test (TIDEWARDEN_TEST_USER=1) started as root runs the suites as an unprivileged user:
# without it there is no test run at all, so this is checked before anything is installed.
source "$here/scripts/test_user.sh"
if [[ ${TIDEWARDEN_TEST_USER:-} == 1 && $(id -u) -eq 0 ]]; then
  ensure_test_user
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
cd "$here/ui"
stamp=node_modules/.setup-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
