#!/usr/bin/env bash
# Cross-builds the benchmark's Windows peers, the tools a Windows user has in
# place of the installer, from the same Debian sources and with the same
# toolchain as the installer's libraries:
#   curl-openssl.exe    curl 7.88's command-line tool over the OpenSSL of
#                       scripts/build-deps.sh's folder (the installer's TLS)
#   curl-schannel.exe   the same tool over the system's TLS (Schannel), as
#                       Windows ships its curl.exe
#   bsdtar.exe          libarchive's tar over zlib, as Windows ships its tar.exe
# All three are static and import only DLLs of Windows itself (checked here).
# They are built with -O2 (Release), as a distributor builds them: the
# installer's own libraries are built for size, so the peers get the faster
# code of the two.
#
# They go into a cache folder outside the work tree whose name is a hash of
# this recipe, of the toolchain and of the libraries' folder (whose name is
# the hash of their recipe), so a second run reuses them and a change of any
# of the three builds a fresh set. Prints the folder on its last line of
# standard output; everything else goes to standard error.
#   scripts/build-peers.sh      (MARROWTIDE_DEPS_DIR: the libraries' folder;
#                                when unset, scripts/build-deps.sh is asked)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/host-tools.sh"
toolchain="$root/cmake/toolchain-i686-mingw.cmake"

deps=${MARROWTIDE_DEPS_DIR:-$("$here/build-deps.sh" | tail -n 1)}
if [ ! -f "$deps/.complete" ] || [ ! -f "$deps/lib/libssl.a" ]; then
  echo "build-peers: '$deps' holds no finished build of the libraries (scripts/build-deps.sh)" >&2
  exit 1
fi

. "$here/source-build.sh"
recipe_hash=$({ cat "$0" "$here/source-build.sh" "$toolchain"; basename "$deps"; } | sha256sum | cut -c1-16)
cache_claim peers "$recipe_hash"

log() { echo "build-peers: $*" >&2; }
started=$(date +%s)
jobs=$(nproc)
work="$cache_root/peers-work-$recipe_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"

# The DLLs a peer may import: Windows' own. A mingw runtime DLL
# (libwinpthread-1.dll, libgcc_s_*.dll) or a library's DLL (zlib1.dll,
# libcrypto-3.dll) would mean the tool is not the self-contained program it
# is on Windows, and under Wine it would not start at all.
system_dlls="kernel32.dll msvcrt.dll advapi32.dll user32.dll gdi32.dll shell32.dll ole32.dll ws2_32.dll
  crypt32.dll secur32.dll bcrypt.dll normaliz.dll wldap32.dll iphlpapi.dll"
check_imports() {
  local exe=$1 dll
  for dll in $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{print tolower($3)}'); do
    case " $(echo $system_dlls) " in
      *" $dll "*) ;;
      *) log "$(basename "$exe") imports $dll, which is not a DLL of Windows"; exit 1 ;;
    esac
  done
  log "$(basename "$exe") imports: $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{printf "%s ", $3}')"
}

# Static throughout: no libgcc or winpthread DLL beside the tools.
win_libs="-lws2_32 -lcrypt32 -lsecur32 -lbcrypt -ladvapi32 -luser32 -lkernel32"
cmake_peer() {
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXE_LINKER_FLAGS="-static" \
    -DCMAKE_C_STANDARD_LIBRARIES="$win_libs" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
}

# --- curl.exe, twice: over OpenSSL and over Schannel. The same source, no
# change of ours (the installer's libcurl carries one), HTTP and HTTPS only
# like the installer's; the TLS back end is the only difference.
curl_src=$(fetch_source curl)
curl_common=(-DBUILD_CURL_EXE=ON -DBUILD_TESTING=OFF -DENABLE_CURL_MANUAL=OFF -DHTTP_ONLY=ON
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)

# OpenSSL alone, from the libraries' folder (which also holds the installer's
# curl headers: the tool must see only its own).
ossl="$work/openssl"
mkdir -p "$ossl/lib" "$ossl/include"
cp "$deps/lib/libssl.a" "$deps/lib/libcrypto.a" "$ossl/lib/"
cp -r "$deps/include/openssl" "$ossl/include/"
cmake_peer "$curl_src" "$work/build-curl-openssl" "${curl_common[@]}" \
  -DCMAKE_FIND_ROOT_PATH="/usr/i686-w64-mingw32;$ossl" \
  -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_WINDOWS_SSPI=OFF \
  -DOPENSSL_ROOT_DIR="$ossl" -DOPENSSL_USE_STATIC_LIBS=ON
cmake --build "$work/build-curl-openssl" -j"$jobs" --target curl >&2
cp "$work/build-curl-openssl/src/curl.exe" "$prefix/curl-openssl.exe"

cmake_peer "$curl_src" "$work/build-curl-schannel" "${curl_common[@]}" \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=ON -DCURL_WINDOWS_SSPI=ON
cmake --build "$work/build-curl-schannel" -j"$jobs" --target curl >&2
cp "$work/build-curl-schannel/src/curl.exe" "$prefix/curl-schannel.exe"

# --- bsdtar.exe: libarchive's tar, static, over mingw's zlib (the zlib the
# installer links).
la_src=$(fetch_source libarchive)
cmake_peer "$la_src" "$work/build-libarchive" \
  -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ZLIB=ON \
  -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
  -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
  -DENABLE_ICONV=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF \
  -DENABLE_TAR=ON -DENABLE_TAR_SHARED=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF
cmake --build "$work/build-libarchive" -j"$jobs" --target bsdtar >&2
cp "$(find "$work/build-libarchive" -name bsdtar.exe | head -n1)" "$prefix/bsdtar.exe"

for exe in "$prefix"/*.exe; do check_imports "$exe"; done
# What they were built from, for the benchmark's report: the Debian source
# versions (the names of the downloaded .dsc files) and the OpenSSL used.
dsc_version() { basename "$(ls "$work/dl-$1"/*.dsc)" .dsc | sed 's/^[^_]*_//'; }
{
  echo "curl $(dsc_version curl)"
  echo "libarchive $(dsc_version libarchive)"
  echo "OpenSSL $(sed -n 's/^# *define OPENSSL_FULL_VERSION_STR "\(.*\)"/\1/p' "$ossl/include/openssl/opensslv.h") of $deps"
} > "$prefix/versions.txt"

cd "$cache_root"
rm -rf "$work"
touch "$prefix/.complete"
log "peers ready in $prefix after $(($(date +%s) - started)) s"
echo "$prefix"
