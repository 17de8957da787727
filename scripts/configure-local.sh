# Sourced by test.sh, demo.sh and bench.sh: installs the host tools, builds
# (or reuses) the cross-built libraries, and configures a build folder for the
# local stand-ins whose five ports start at a given base:
#   configure_local BUILD_DIR PORT_BASE [extra cmake arguments...]
# The ports are control, update, report, download, web, in that order; moving
# the base lets several checkouts run at once.
# The host tools and the interpreter, chosen once (scripts/host-tools.sh).
. "$(dirname "${BASH_SOURCE[0]}")/host-tools.sh"

configure_local() {
  local build=$1 base=$2
  shift 2
  ./scripts/setup-host.sh >&2
  MARROWTIDE_DEPS_DIR=$(./scripts/build-deps.sh | tail -n 1)
  export MARROWTIDE_DEPS_DIR
  cmake --preset local -B "$build" \
    -DMARROWTIDE_PYTHON="$MARROWTIDE_PYTHON" \
    -DMARROWTIDE_CA_BUNDLE="$build/testca/ca.pem" \
    -DMARROWTIDE_STANDIN_CONTROL_PORT="$base" \
    -DMARROWTIDE_UPDATE_HOST=127.0.0.1:$((base + 1)) \
    -DMARROWTIDE_REPORT_HOST=127.0.0.1:$((base + 2)) \
    -DMARROWTIDE_DOWNLOAD_HOST=127.0.0.1:$((base + 3)) \
    -DMARROWTIDE_WEB_HOST=127.0.0.1:$((base + 4)) "$@" >&2
}
