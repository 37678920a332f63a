#!/usr/bin/env bash
# Installs the fuzzing tool chain (clang 19 with libFuzzer and the sanitizer runtimes) on
# Debian 12. Only `make fuzz` needs it, so `make test` stays lean. Idempotent.
set -euo pipefail
packages=(clang-19 libfuzzer-19-dev libclang-rt-19-dev llvm-19)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup-fuzz: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
