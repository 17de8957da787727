#!/usr/bin/env bash
# The README's demo command: runs the installer's whole job on this machine.
# Installs what the project needs, builds the installer for the local
# stand-ins and the demo package, starts the stand-ins serving the package,
# makes a Wine prefix for the demo with a URL recorder as its browser, and
# runs the installer under Wine.
#   With a usable display ($DISPLAY): you click through the wizard yourself.
#   Without one: it runs in Xvfb, clicks through a whole installation itself
#   and saves a screenshot of each page under build/local/demo/.
# Then it prints what happened and stops everything it started.
# MARROWTIDE_PORT_BASE moves the stand-ins' five ports, as for scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. scripts/configure-local.sh
base=${MARROWTIDE_PORT_BASE:-18440}
build=build/local
configure_local "$root/$build" "$base"
cmake --build --preset local -j "$(nproc)" --target MarrowtideSetup marrowtide_demo_package url_recorder

demo="$root/$build/demo"
prefix="$demo/wineprefix"
state="$demo/standins"
mkdir -p "$demo"
rm -f "$demo"/*.png "$demo/browser.log"

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

xvfb_dir=""
cleanup() {
  "$MARROWTIDE_PYTHON" tests/standins/standins.py stop --state "$state" || true
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_dir" ]; then ./scripts/xvfb.sh stop "$xvfb_dir"; fi
}
trap cleanup EXIT

echo "demo: a fresh Wine prefix for the demo"
./scripts/make-wineprefix.sh "$prefix"
wineserver -p60 >/dev/null 2>&1 </dev/null

echo "demo: starting the stand-ins, serving $demo/marrowtide.zip"
"$MARROWTIDE_PYTHON" tests/standins/standins.py start --state "$state" --certs "$root/$build/testca" \
  --ports $((base + 1)),$((base + 2)),$((base + 3)),$((base + 4)),$base --package "$demo/marrowtide.zip"
# The download trickles, so that its progress can be watched.
curl -s -X POST --data-binary '' \
  "http://127.0.0.1:$base/route?service=download&path=/products/marrowtide.zip&content_type=application/zip&rate=1500000&file=$demo/marrowtide.zip" >/dev/null

echo "demo: the URL recorder stands in for the browser ($demo/browser.log)"
recorder=$(winepath -w "$root/$build/tests/e2e/url_recorder.exe")
log=$(winepath -w "$demo/browser.log")
wine reg add 'HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\http\UserChoice' \
  /v Progid /d MarrowtideRecorder /f >/dev/null 2>&1
for view in 32 64; do
  wine reg add 'HKCR\MarrowtideRecorder\shell\open\command' /ve /d "\"$recorder\" \"$log\" \"%1\"" /f \
    /reg:$view >/dev/null 2>&1
done

mode=(--out "$demo")
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: running the installer on your display $DISPLAY"
  mode+=(--interactive)
else
  xvfb_dir="$demo/xvfb"
  ./scripts/xvfb.sh start "$xvfb_dir"
  export DISPLAY=":$(cat "$xvfb_dir/display")"
  echo "demo: no display: running in Xvfb $DISPLAY and clicking through the wizard"
fi

"$MARROWTIDE_PYTHON" tests/e2e/demo_drive.py --exe "$root/$build/ui/MarrowtideSetup.exe" --package "$demo/marrowtide.zip" \
  --control-port "$base" "${mode[@]}"
