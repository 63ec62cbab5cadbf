#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing.
set -euo pipefail
need=()
for p in cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev tmux lrzsz telnet libfaketime python3-pyte; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" != 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
