#!/usr/bin/env bash
# The README's test command: installs what the project needs on a fresh
# Debian 12 machine, builds the libraries and the tests for the local
# stand-ins, and runs every test under Wine in a Wine prefix made for this run.
# Extra arguments go to ctest (for example -R engine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./scripts/setup-host.sh
MARROWTIDE_DEPS_DIR=$(./scripts/build-deps.sh | tail -n 1)
export MARROWTIDE_DEPS_DIR

# MARROWTIDE_PORT_BASE moves the stand-ins' five ports (control, update,
# report, download, web) so that several checkouts can test at once.
base=${MARROWTIDE_PORT_BASE:-18440}
build=build/local
cmake --preset local \
  -DMARROWTIDE_STANDIN_CONTROL_PORT=$base \
  -DMARROWTIDE_UPDATE_HOST=127.0.0.1:$((base + 1)) \
  -DMARROWTIDE_REPORT_HOST=127.0.0.1:$((base + 2)) \
  -DMARROWTIDE_DOWNLOAD_HOST=127.0.0.1:$((base + 3)) \
  -DMARROWTIDE_WEB_HOST=127.0.0.1:$((base + 4))
rm -f "$build/wineprefix.stamp"   # a new Wine prefix for every test run
cmake --build --preset local

stop_wine() { "$build/test-env" wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
ctest --preset local "$@"
