#!/usr/bin/env bash
# Installs the host tools the build, the tests and the demo need, from Debian's
# packages, and adds the deb-src entry that build-deps.sh downloads sources with.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # cross compiler, posix thread model (std::thread) and the mingw runtime
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  libz-mingw-w64-dev
  cmake ninja-build make dpkg-dev googletest
  # running and driving the Windows programs
  # (the benchmark's curl.exe over Schannel: Wine's Schannel runs over the
  # host's 32-bit GnuTLS, which Debian's Wine only recommends)
  libgnutls30:i386
  wine wine32:i386 wine64 xvfb xauth xdotool x11-utils imagemagick fonts-wqy-microhei
  # stand-ins, test data and benchmark references
  python3 python3-pil openssl zip unzip curl libarchive-tools ca-certificates
  # the larger drawings of the skin's pictures, recompressed losslessly
  zopfli
  # a real HTTP proxy for the tests (the program alone, no system service)
  tinyproxy-bin
  # the release: Authenticode signing and verification, keys on PKCS#11
  # tokens through OpenSSL's engine
  osslsigncode libengine-pkcs11-openssl
  # the signing test's PKCS#11 token: a software token and its tools
  softhsm2
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SRC_LIST=/etc/apt/sources.list.d/marrowtide-deb-src.sources
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
if [ ! -f "$SRC_LIST" ]; then
  # Same archives as the machine's binary entries, as source entries.
  $SUDO tee "$SRC_LIST" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-host: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
echo "setup-host: host tools ready"
