#!/usr/bin/env bash
# The release command: builds MarrowtideSetup.exe from the commit this clone
# has checked out (exported into a clean folder, so nothing uncommitted or
# untracked gets in), signs it when a key is given, verifies the signature,
# and writes into build/release/out/:
#   MarrowtideSetup.exe          the installer (signed when a key was given)
#   MarrowtideSetup.exe.sha256   its SHA-256, in sha256sum's format
#   THIRD-PARTY-NOTICES.txt      the licences of everything linked into it
#   MarrowtideSetup.spdx.json    the bill of materials (SPDX 2.3)
# The unsigned build stays in build/release/MarrowtideSetup.unsigned.exe:
# two builds of the same commit give the same bytes there
# (scripts/check-reproducible.sh).
#
# Reads from the environment:
#   MARROWTIDE_UPDATE_HOST, MARROWTIDE_REPORT_HOST, MARROWTIDE_DOWNLOAD_HOST,
#   MARROWTIDE_WEB_HOST    the four hosts (required; see README "Build settings")
#   MARROWTIDE_SIGN_PFX, MARROWTIDE_SIGN_PASSWORD_FILE, MARROWTIDE_SIGN_PKCS11_MODULE,
#   MARROWTIDE_SIGN_PKCS11_KEY, MARROWTIDE_SIGN_PKCS11_CERT, MARROWTIDE_TIMESTAMP_URL
#                          signing (scripts/sign.sh); none of them: unsigned
#   MARROWTIDE_SIGN_VERIFY_CA  the CA bundle the signature is verified against
#                          (default: the system's bundle)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/host-tools.sh
log() { echo "release: $*" >&2; }

missing=()
for var in MARROWTIDE_UPDATE_HOST MARROWTIDE_REPORT_HOST MARROWTIDE_DOWNLOAD_HOST MARROWTIDE_WEB_HOST; do
  [ -n "${!var:-}" ] || missing+=("$var")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "set the hosts the installer talks to: ${missing[*]} (host[:port] each)"
  exit 2
fi

./scripts/setup-host.sh >&2
MARROWTIDE_DEPS_DIR=$(./scripts/build-deps.sh | tail -n 1)
export MARROWTIDE_DEPS_DIR

commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  log "the work tree has uncommitted changes: they are NOT part of this release, which is built from $commit"
fi
# Whatever reads the time while building takes the commit's instead.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH

release=build/release
src=$release/src
out=$release/out
rm -rf "$src" "$out" "$release/MarrowtideSetup.unsigned.exe"
mkdir -p "$src" "$out"
git archive --format=tar "$commit" | tar -x -C "$src"
log "building $commit (SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH) in $src"
(
  cd "$src"
  cmake --preset release -DMARROWTIDE_PYTHON="$MARROWTIDE_PYTHON" -DMARROWTIDE_DEPS_DIR="$MARROWTIDE_DEPS_DIR" >&2
  cmake --build --preset release >&2
)
built=$src/build/release/ui
cp "$built/MarrowtideSetup.exe" "$release/MarrowtideSetup.unsigned.exe"
cp "$built/THIRD-PARTY-NOTICES.txt" "$built/MarrowtideSetup.spdx.json" "$out/"

if ./scripts/sign.sh configured; then
  ./scripts/sign.sh sign "$release/MarrowtideSetup.unsigned.exe" "$out/MarrowtideSetup.exe"
  ./scripts/sign.sh verify "$out/MarrowtideSetup.exe" >&2 ||
    { log "the signature does not verify: nothing is released"; rm -f "$out/MarrowtideSetup.exe"; exit 1; }
  # The signed file must be the built one plus its signature, nothing else.
  "$MARROWTIDE_PYTHON" release/pe_compare.py --signed "$release/MarrowtideSetup.unsigned.exe" "$out/MarrowtideSetup.exe" >&2 ||
    { log "the signed file differs from the build beyond its signature: nothing is released"; rm -f "$out/MarrowtideSetup.exe"; exit 1; }
  state="signed and verified"
else
  cp "$release/MarrowtideSetup.unsigned.exe" "$out/MarrowtideSetup.exe"
  log "UNSIGNED: no key was given (MARROWTIDE_SIGN_PFX or MARROWTIDE_SIGN_PKCS11_MODULE); Windows will warn of an unknown publisher"
  state="UNSIGNED"
fi

(cd "$out" && sha256sum MarrowtideSetup.exe > MarrowtideSetup.exe.sha256)
log "$state: $out/MarrowtideSetup.exe ($(stat -c %s "$out/MarrowtideSetup.exe") bytes)"
log "unsigned build's SHA-256: $(sha256sum "$release/MarrowtideSetup.unsigned.exe" | cut -d' ' -f1)"
ls -l "$out" >&2
