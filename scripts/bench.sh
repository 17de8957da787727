#!/usr/bin/env bash
# The README's benchmark command: installs what it needs, builds the installer,
# the benchmark's programs and its 100 MiB package in build/bench (never the
# tests' folder), the Windows peers (curl.exe, bsdtar.exe) into a cache outside
# the work tree (scripts/build-peers.sh), starts its own stand-ins and virtual
# display on ports of its own, and prints the table of the seven figures
# (bench/README.md explains them).
#   scripts/bench.sh [--runs N] [--only 1,2,...]
# MARROWTIDE_BENCH_PORT_BASE moves its five ports (default 18450..18454).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. scripts/configure-local.sh
base=${MARROWTIDE_BENCH_PORT_BASE:-18450}
build="$root/build/bench"
configure_local "$build" "$base" -DMARROWTIDE_BUILD_BENCH=ON
# Only what the benchmark runs: the tests are not built.
cmake --build "$build" -j2 --target MarrowtideSetup unpack_bench download_bench noop bare_window peak_working_set \
  marrowtide_bench_package wineprefix >&2
# Figure 5 weighs the executable that ships: the release configuration (no UI
# trace, no test CA, stripped in the link), here pointed at the stand-ins.
MARROWTIDE_UPDATE_HOST=127.0.0.1:$((base + 1)) MARROWTIDE_REPORT_HOST=127.0.0.1:$((base + 2)) \
  MARROWTIDE_DOWNLOAD_HOST=127.0.0.1:$((base + 3)) MARROWTIDE_WEB_HOST=127.0.0.1:$((base + 4)) \
  cmake --preset release -B "$build/shipped" -DMARROWTIDE_PYTHON="$MARROWTIDE_PYTHON" \
  -DMARROWTIDE_DEPS_DIR="$MARROWTIDE_DEPS_DIR" >&2
cmake --build "$build/shipped" -j2 --target MarrowtideSetup >&2
# The peers, over the OpenSSL of the libraries' folder that configure_local
# exported (MARROWTIDE_DEPS_DIR).
peers=$(./scripts/build-peers.sh | tail -n 1)
# The driver's safeguards first: a peer that fails or writes less must stop
# the benchmark, not flatter a ratio.
"$MARROWTIDE_PYTHON" bench/run_bench_test.py >&2

stop() {
  "$MARROWTIDE_PYTHON" tests/standins/standins.py stop --state "$build/bench/standins" || true
  ./scripts/xvfb.sh stop "$build/xvfb" || true
  "$build/test-env" wineserver -k >/dev/null 2>&1 || true
}
trap stop EXIT
./scripts/xvfb.sh start "$build/xvfb"
export DISPLAY=":$(cat "$build/xvfb/display")"
"$MARROWTIDE_PYTHON" tests/standins/standins.py start --state "$build/bench/standins" --certs "$build/testca" \
  --ports "$((base + 1)),$((base + 2)),$((base + 3)),$((base + 4)),$base" \
  --package "$build/bench/package/bench-deflate.zip"
"$build/test-env" "$MARROWTIDE_PYTHON" bench/run_bench.py --build "$build" --control-port "$base" \
  --download-port $((base + 3)) --peers "$peers" --shipped "$build/shipped/ui/MarrowtideSetup.exe" "$@"
