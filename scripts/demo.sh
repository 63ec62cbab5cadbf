#!/usr/bin/env bash
# Builds ORVEL and starts the door on a ready demo node.
#   bash scripts/demo.sh            the door in local mode in this terminal
#   bash scripts/demo.sh telnet [PORT]
#                                   the telnet front end on 127.0.0.1:PORT (default 2323);
#                                   call in with: telnet 127.0.0.1 PORT
#   bash scripts/demo.sh utf8 [PORT]
#                                   the same in socket mode with a BBSDEV.DRP that says UTF-8,
#                                   for a UTF-8 terminal without luit
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
mode=${1:-local}
port=${2:-2323}
build=${ORVEL_BUILD_DIR:-build}

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvel orvelcfg orvelmon orvel-telnetd orvel-mkcfg >/dev/null

demo=$src/$build/demo
mkdir -p "$demo"
# The message slot keeps what callers write between runs; a fresh copy only when missing.
if [ ! -d "$demo/messages" ]; then cp -r demo/messages "$demo/messages"; fi

# A door directory: the programs (fresh from the build), ORVEL.CFG beside
# them. The configuration is written only when there is none, so what the
# sysop changes with orvelcfg there stays; rm -rf "$demo" starts afresh.
make_door() {   # dir droptype
  mkdir -p "$1"
  cp "$build/orvel" "$build/orvelcfg" "$build/orvelmon" "$build"/orvel-receive "$build"/orvel-r[xbz] "$1/"
  if ! ls -A "$1" | grep -qix 'orvel\.cfg'; then
    "$build/orvel-mkcfg" "$1/ORVEL.CFG" \
      DropFileType="$2" \
      OutputFile1="$demo/messages/nextcall" \
      LogFile=ORVEL.LOG \
      BbsName="ORVEL Demo BBS" \
      MsgBaseType=3 MsgBasePath="$demo/netmail/" \
      UploadEnabled=1
  fi
  mkdir -p "$demo/netmail"
}

case "$mode" in
  local)
    make_door "$demo/door" 1
    rm -rf "$demo/node"
    cp -r demo/node "$demo/node"
    cd "$demo/node"
    exec "$demo/door/orvel"
    ;;
  telnet)
    make_door "$demo/telnet-door" 2
    rm -rf "$demo/nodes"; mkdir -p "$demo/nodes"
    echo "Call in with:  telnet 127.0.0.1 $port    (Ctrl-C here stops the front end)"
    echo "The callers' nodes:  $demo/telnet-door/orvelmon list   (attach N to watch one)"
    exec "$build/orvel-telnetd" -n "Demo Caller" -l "Telnet Town" -s "Demo Sysop" \
      "$port" "$demo/nodes" "$demo/telnet-door/orvel"
    ;;
  utf8)
    make_door "$demo/utf8-door" 4
    rm -rf "$demo/nodes"; mkdir -p "$demo/nodes"
    echo "Call in with:  telnet 127.0.0.1 $port    (Ctrl-C here stops the front end)"
    exec "$build/orvel-telnetd" -S -B UTF-8 -n "Demo Caller" -l "Telnet Town" -s "Demo Sysop" \
      "$port" "$demo/nodes" "$demo/utf8-door/orvel"
    ;;
  *)
    echo "usage: bash scripts/demo.sh [telnet|utf8 [PORT]]" >&2
    exit 2
    ;;
esac
