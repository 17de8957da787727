#!/usr/bin/env bash
# Builds the release twice, from two fresh clones of the checked-out commit
# in two folders of different names and depths, one after the other (so at
# different times) and with a different time zone, umask and locale, and
# compares the results byte for byte: the unsigned executable, the notices
# and the bill of materials. On a difference it says which part of the
# executable differs (release/pe_compare.py). Exit status 0 when every file
# is the same.
#
# The four hosts come from the environment when set, else fixed example
# hosts (both builds use the same ones). Signing is left out: the signature
# carries the signing time; what is compared is what gets signed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/host-tools.sh"
log() { echo "check-reproducible: $*" >&2; }
started=$(date +%s)

commit=$(git -C "$root" rev-parse HEAD)
export MARROWTIDE_UPDATE_HOST=${MARROWTIDE_UPDATE_HOST:-update.marrowtide.example}
export MARROWTIDE_REPORT_HOST=${MARROWTIDE_REPORT_HOST:-report.marrowtide.example}
export MARROWTIDE_DOWNLOAD_HOST=${MARROWTIDE_DOWNLOAD_HOST:-download.marrowtide.example}
export MARROWTIDE_WEB_HOST=${MARROWTIDE_WEB_HOST:-www.marrowtide.example}
unset MARROWTIDE_SIGN_PFX MARROWTIDE_SIGN_PKCS11_MODULE MARROWTIDE_TIMESTAMP_URL

# One clone in the temporary folder, the other inside this clone's build
# folder, at another depth: tools that put a path into a name, and sort by
# it, order things differently under different folders.
work=$(mktemp -d "${TMPDIR:-/tmp}/marrowtide-repro.XXXXXX")
other=$(mktemp -d "$root/build/reproducible-check.XXXXXX")
trap 'rm -rf "$work" "$other"' EXIT
first=$work/one
second=$other/two/a/longer/path

build() {  # build FOLDER: a fresh clone of the commit there, then the release
  local folder=$1
  mkdir -p "$(dirname "$folder")"
  git clone --quiet --no-hardlinks --no-checkout "$root" "$folder"
  git -C "$folder" checkout --quiet --detach "$commit"
  log "building $commit in $folder"
  (cd "$folder" && ./scripts/release.sh) > "$folder.log" 2>&1 ||
    { log "the build in $folder failed:"; tail -n 30 "$folder.log" >&2; exit 1; }
}

build "$first"
(export TZ=Pacific/Chatham LC_ALL=C.UTF-8; umask 0027; build "$second")

failures=0
for file in MarrowtideSetup.unsigned.exe out/THIRD-PARTY-NOTICES.txt out/MarrowtideSetup.spdx.json; do
  a=$first/build/release/$file b=$second/build/release/$file
  if cmp -s "$a" "$b"; then
    log "same bytes: $file ($(stat -c %s "$a") bytes, SHA-256 $(sha256sum "$a" | cut -c1-16)…)"
  else
    failures=$((failures + 1))
    log "DIFFERENT: $file"
    case "$file" in
      *.exe) "$MARROWTIDE_PYTHON" "$root/release/pe_compare.py" "$a" "$b" >&2 || true ;;
      *) diff "$a" "$b" | head -n 20 >&2 || true ;;
    esac
  fi
done
log "two builds compared in $(( $(date +%s) - started )) s"
[ $failures -eq 0 ]
