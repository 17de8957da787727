# Sourced by the scripts that cross-build from Debian's source packages into
# the cache outside the work tree (scripts/build-deps.sh, build-peers.sh).

# cache_claim KIND HASH: the cache folder of a recipe, $prefix =
# <cache>/KIND-HASH. When a finished build is there, prints it and exits the
# calling script; otherwise takes the recipe's lock, so that a second run
# waits for the first and then finds its result, and returns.
cache_claim() {
  local kind=$1 hash=$2
  cache_root="${MARROWTIDE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marrowtide}"
  prefix="$cache_root/$kind-$hash"
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  mkdir -p "$cache_root"
  exec 9>"$cache_root/$kind-$hash.lock"
  flock 9
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
}

#   fetch_source PACKAGE     downloads PACKAGE's source into ./dl-PACKAGE,
#                            unpacks it into ./src-PACKAGE, prints that folder
# The caller has cd'ed into its scratch folder and defined log() (messages to
# standard error). The newest version whose files all download is taken: the
# security suite has listed versions whose .dsc was missing.
fetch_source() {
  local pkg=$1 versions v
  versions=$(apt-cache showsrc "$pkg" | awk '/^Package: /{p=$2} /^Version: /{if (p=="'"$pkg"'") print $2}' | sort -u |
    sort -r -V)
  for v in $versions; do
    rm -rf "dl-$pkg" && mkdir "dl-$pkg"
    if (cd "dl-$pkg" && apt-get source --download-only -q "$pkg=$v" >&2 2>/dev/null); then
      (cd "dl-$pkg" && dpkg-source -q --no-check -x ./*.dsc "../src-$pkg" >&2)
      log "$pkg $v"
      echo "$PWD/src-$pkg"
      return 0
    fi
    log "$pkg $v did not download whole, trying an older version"
  done
  log "no source of $pkg could be downloaded"
  return 1
}
