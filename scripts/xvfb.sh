#!/usr/bin/env bash
# Starts or stops the virtual display of a test run:
#   xvfb.sh start DIR [SIZE]   starts Xvfb on a free display (SIZE: WxHxDEPTH,
#                              1280x1024x24 unless given), writes its number to DIR/display
#   xvfb.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/host-tools.sh"
cmd=${1:?usage: xvfb.sh start|stop DIR [SIZE]}
dir=${2:?usage: xvfb.sh start|stop DIR [SIZE]}
size=${3:-1280x1024x24}
mkdir -p "$dir"
case "$cmd" in
  start)
    "$0" stop "$dir"
    exec 3> "$dir/display.tmp"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp >"$dir/xvfb.log" 2>&1 </dev/null &
    echo $! > "$dir/pid"
    for _ in $(seq 100); do
      [ -s "$dir/display.tmp" ] && break
      sleep 0.05
    done
    exec 3>&-
    [ -s "$dir/display.tmp" ] || { echo "xvfb: Xvfb did not start, see $dir/xvfb.log" >&2; exit 1; }
    tr -d '\n' < "$dir/display.tmp" > "$dir/display"
    rm -f "$dir/display.tmp"
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid"
    fi
    rm -f "$dir/display"
    ;;
esac
