#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing.
# The message-base tests read JAM areas back with the i386 build of jamnntpd
# (the amd64 one misreads .jdx), so the i386 architecture is added first.
set -euo pipefail
SUDO=""; [ "$(id -u)" != 0 ] && SUDO=sudo
update=0
if [ "$(dpkg --print-architecture)" = amd64 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  update=1
fi
need=()
for p in cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev tmux lrzsz telnet libfaketime python3-pyte \
         crashmail jamnntpd:i386 iproute2 util-linux coreutils clang libclang-rt-dev libansilove-dev zlib1g-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  update=1
fi
if [ $update = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
