# Sourced by the scripts that cross-build from Debian's source packages:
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
