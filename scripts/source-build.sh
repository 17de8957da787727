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

#   record_source NAME SOURCE_DIR LICENCE_FILE...
# Keeps what the release's notices and bill of materials need of a library
# built from SOURCE_DIR (made by fetch_source, so its downloaded files lie in
# the dl- folder beside it): its licence files as the source carries them,
# and its Debian version, upstream archive and that archive's SHA-256, in
# $prefix/share/third-party/NAME/. The build folders are removed afterwards,
# so this is the one moment the texts of the sources built are at hand.
record_source() {
  local name=$1 src=$2
  shift 2
  local dl dest dsc archive f
  dl="$(dirname "$src")/dl-${src##*/src-}"
  dest="$prefix/share/third-party/$name"
  mkdir -p "$dest"
  for f in "$@"; do
    [ -f "$src/$f" ] || { log "$name: licence file $f is not in its source"; return 1; }
    cp "$src/$f" "$dest/"
  done
  dsc=$(ls "$dl"/*.dsc)
  archive=$(ls "$dl"/*.orig.tar.* | grep -v '\.asc$' | head -n 1)
  {
    echo "source-package=$(awk '/^Source: /{print $2; exit}' "$dsc")"
    echo "version=$(awk '/^Version: /{print $2; exit}' "$dsc")"
    echo "archive=${archive##*/}"
    echo "sha256=$(sha256sum "$archive" | cut -d' ' -f1)"
    echo "licence-files=$*"
  } > "$dest/source.txt"
}
