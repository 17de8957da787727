#!/usr/bin/env bash
# The README's test command: installs what the project needs on a fresh
# Debian 12 machine, builds the libraries and the tests for the local
# stand-ins, and runs every test under Wine in a Wine prefix made for this run.
# Extra arguments go to ctest (for example -R engine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. scripts/configure-local.sh
# MARROWTIDE_PORT_BASE moves the stand-ins' five ports.
build=build/local
configure_local "$root/$build" "${MARROWTIDE_PORT_BASE:-18440}"
rm -f "$build/wineprefix.stamp"   # a new Wine prefix for every test run
cmake --build --preset local

stop_wine() { "$build/test-env" wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
ctest --preset local "$@"
