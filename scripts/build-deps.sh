#!/usr/bin/env bash
# Cross-builds the third-party libraries for i686 Windows, static, from Debian's
# source packages: OpenSSL, curl (HTTP/HTTPS over OpenSSL), libarchive (ZIP over
# zlib), pugixml and GoogleTest. They are installed into a cache folder outside
# the work tree whose name is a hash of this recipe, so a second run on the same
# machine reuses them and a change of the recipe builds a fresh set.
#
# Prints the folder on its last line of standard output; everything else goes
# to standard error.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
toolchain="$root/cmake/toolchain-i686-mingw.cmake"
. "$here/host-tools.sh"

. "$here/source-build.sh"
recipe_hash=$(cat "$0" "$here/source-build.sh" "$toolchain" | sha256sum | cut -c1-16)
cache_claim deps "$recipe_hash"

log() { echo "build-deps: $*" >&2; }
jobs=$(nproc)
work="$cache_root/work-$recipe_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"

# The C libraries carry no unwind tables: no C++ exception ever passes through
# them (the installer's callbacks catch their own), and the tables were a
# sixth of the executable.
c_no_unwind="-fno-asynchronous-unwind-tables -fno-unwind-tables"
# No path of this machine goes into the libraries: a file name that a macro
# records (__FILE__) is taken relative to the scratch folder. Not for OpenSSL:
# it records its compiler flags as a text in the library, and with no-filenames
# it records no file name.
no_build_paths="-ffile-prefix-map=$work/="

cmake_cross() {
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections $c_no_unwind $no_build_paths" \
    -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections $no_build_paths" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="/usr/i686-w64-mingw32;$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
}

mingw_zlib=/usr/i686-w64-mingw32/lib/libz.a
mingw_zlib_inc=/usr/i686-w64-mingw32/include

# --- OpenSSL: TLS back end of curl, trimmed to what a TLS 1.2/1.3 client needs.
# no-dso and no-autoload-config: nothing is loaded from a path that a planted
# openssl.cnf or module could name. Also left out, for the executable's size:
# TLS 1.0 and 1.1; algorithms a TLS 1.2/1.3 client does not need (DSA, DES,
# Blowfish, CAST, RIPEMD, BLAKE2, SipHash, SIV, OCB, CMAC, scrypt, binary
# curves, and finite-field Diffie-Hellman: every current server offers
# elliptic-curve key exchange); pre-shared keys; datagrams; the error strings
# and source file names (libcurl reports its own texts, and certificate
# failures keep theirs) and the console UI.
ossl=$(fetch_source openssl)
(
  cd "$ossl"
  # Debian's pic.patch makes the x86 assembly ELF-only (.hidden, GOT
  # relocations), which a COFF object cannot hold: take it back out.
  if [ -f debian/patches/pic.patch ]; then patch -R -p1 -s < debian/patches/pic.patch; fi
  # The installer runs elevated with the environment of whoever started it:
  # OpenSSL reads no variable of it. Every lookup it makes for a file or a
  # setting (OPENSSL_CONF, OPENSSL_CONF_INCLUDE, OPENSSL_MODULES,
  # OPENSSL_ENGINES, SSL_CERT_FILE, SSL_CERT_DIR, RANDFILE, HOME, the proxy
  # variables, OPENSSL_WIN32_UTF8) goes through ossl_safe_getenv, which finds
  # nothing here.
  grep -q '^char \*ossl_safe_getenv(const char \*name)$' crypto/getenv.c ||
    { log "OpenSSL's crypto/getenv.c no longer defines ossl_safe_getenv as expected"; exit 1; }
  cat > crypto/getenv.c <<'C'
#include <stddef.h>
#include "internal/cryptlib.h"

char *ossl_safe_getenv(const char *name)
{
    (void)name;
    return NULL;
}
C
  # OPENSSL_ia32cap, read on Windows straight from the process environment,
  # would switch code paths for instructions the processor may not have.
  sed -i 's/^\(    DWORD len = \)GetEnvironmentVariableW(L"OPENSSL_ia32cap", value, 48);$/\1(value[0] = 0, 0);/' crypto/cpuid.c
  grep -q '^    DWORD len = (value\[0\] = 0, 0);$' crypto/cpuid.c ||
    { log "the OPENSSL_ia32cap change no longer applies to OpenSSL's crypto/cpuid.c"; exit 1; }
  sed -i 's/(env = getenv("OPENSSL_ia32cap")) != NULL/(env = NULL) != NULL/' crypto/info.c
  ! grep -q 'getenv("OPENSSL_ia32cap")' crypto/info.c ||
    { log "the OPENSSL_ia32cap change no longer applies to OpenSSL's crypto/info.c"; exit 1; }
  # P-256 without its x86 assembly: that code carries a 150 KB table of
  # precomputed multiples of the curve's generator, a fifth of the library as
  # linked. OpenSSL's portable P-256 (Montgomery arithmetic, the constant-time
  # ladder for secret scalars) takes its place; key exchange prefers X25519,
  # so P-256 works only for servers that offer nothing else, and for ECDSA
  # certificates, at a fraction of a millisecond more per handshake.
  sed -i -e 's/^\(  \$ECASM_x86=\).*/\1/' -e 's/^\(  \$ECDEF_x86=\).*/\1/' crypto/ec/build.info
  [ "$(grep -c '^  \$EC\(ASM\|DEF\)_x86=$' crypto/ec/build.info)" = 2 ] ||
    { log "the P-256 assembly change no longer applies to OpenSSL's crypto/ec/build.info"; exit 1; }
  # The built-in providers (default and base) offer no key encoders (to PEM,
  # DER, text, PVK): a TLS client only reads keys, from certificates, through
  # the decoders; libssl and libcurl write none. The encoders and the PKCS#8
  # encryption and printing they pull in stay out of the executable.
  for f in providers/defltprov.c providers/baseprov.c; do
    sed -i 's/^#include "encoders.inc"$/\/* no key encoders *\//' "$f"
    grep -q '^/\* no key encoders \*/$' "$f" && ! grep -q 'encoders.inc' "$f" ||
      { log "the encoder change no longer applies to OpenSSL's $f"; exit 1; }
  done
  ./Configure mingw no-shared no-tests no-dso no-autoload-config no-legacy no-engine no-comp \
    no-ssl3 no-dtls no-srp no-srtp no-idea no-seed no-rc2 no-rc4 no-md4 no-mdc2 no-whirlpool \
    no-camellia no-aria no-sm2 no-sm3 no-sm4 no-gost no-cms no-ts no-cmp no-ct no-ocsp \
    no-tls1 no-tls1_1 no-dsa no-des no-bf no-cast no-rmd160 no-blake2 no-siphash no-siv no-ocb \
    no-scrypt no-ec2m no-rfc3779 no-err no-ui-console no-async no-multiblock no-nextprotoneg \
    no-dh no-psk no-cmac no-dgram no-filenames \
    --cross-compile-prefix=i686-w64-mingw32- --prefix="$prefix" --libdir=lib \
    --openssldir="$prefix/ssl" -Os -ffunction-sections -fdata-sections $c_no_unwind >&2
  # The folders compiled in for the configuration, engines and modules are
  # never read (no configuration is loaded, no engine or module can be), but
  # a Windows program would resolve this machine's /root/... on its current
  # drive, where any user can make it: they name a folder of the system's
  # own, which only administrators can write.
  sed -i -e 's|^OPENSSLDIR=.*|OPENSSLDIR=C:/Windows/System32/OpenSSL|' \
    -e 's|^ENGINESDIR=.*|ENGINESDIR=C:/Windows/System32/OpenSSL/engines|' \
    -e 's|^MODULESDIR=.*|MODULESDIR=C:/Windows/System32/OpenSSL/modules|' Makefile
  [ "$(grep -c '^\(OPENSSL\|ENGINES\|MODULES\)DIR=C:/Windows/System32/OpenSSL' Makefile)" = 3 ] ||
    { log "OpenSSL's Makefile no longer names OPENSSLDIR, ENGINESDIR and MODULESDIR as expected"; exit 1; }
  make -j"$jobs" build_libs >&2
  make install_dev >&2
)
# Notices and bill of materials: the licence as this source carries it.
record_source openssl "$ossl" LICENSE.txt

# --- curl: CMake build (Debian's patches rename files of the autotools build).
# The system's SSPI gives proxy logins with the logged-on user's credentials
# (NTLM and Negotiate), as every Windows program behind such a proxy does.
# Left out: what the installer never asks of it (MIME forms, DNS over HTTPS,
# the HSTS cache, which has nothing to upgrade when every transfer is HTTPS
# anyway, and the table of option names).
curl_src=$(fetch_source curl)
# curl keeps reading while the TLS layer holds data, but asks OpenSSL only for
# decrypted bytes (SSL_pending). With OpenSSL's read-ahead on (the download
# turns it on: one socket read fetches many records, which under Wine saves
# two server round trips per 16 KiB record), whole records can wait in
# OpenSSL's buffer while the socket is quiet, and curl would sit in poll()
# until its timeout. SSL_has_pending also counts those records.
sed -i 's/ctx->backend->handle && SSL_pending(ctx->backend->handle)/ctx->backend->handle \&\& SSL_has_pending(ctx->backend->handle)/' \
  "$curl_src/lib/vtls/openssl.c"
grep -q 'SSL_has_pending(ctx->backend->handle)' "$curl_src/lib/vtls/openssl.c" ||
  { log "the read-ahead change no longer applies to curl's lib/vtls/openssl.c"; exit 1; }
# curl reads no environment variable: curl_getenv takes the branch curl has
# for Windows builds without an environment, so the proxy variables
# (http_proxy, HTTPS_PROXY, ALL_PROXY, NO_PROXY, ...), CURL_SSL_BACKEND, HOME
# and SSLKEYLOGFILE find nothing; the proxy always comes from the user's
# Windows settings. The TLS key log is also cut at its source: it would write
# the session secrets, as administrator, to a file any user can name.
sed -i 's/^#if defined(_WIN32_WCE) || defined(CURL_WINDOWS_APP)$/#if 1 \/* no environment *\//' "$curl_src/lib/getenv.c"
grep -q '^#if 1 /\* no environment \*/$' "$curl_src/lib/getenv.c" ||
  { log "the environment change no longer applies to curl's lib/getenv.c"; exit 1; }
sed -i 's/^\( *keylog_file_name = \)curl_getenv("SSLKEYLOGFILE");$/\1NULL;/' "$curl_src/lib/vtls/keylog.c"
grep -q '^ *keylog_file_name = NULL;$' "$curl_src/lib/vtls/keylog.c" ||
  { log "the key log change no longer applies to curl's lib/vtls/keylog.c"; exit 1; }
# curl's CMake offers the system's SSPI only with Schannel as the TLS library
# (a cmake_dependent_option on CURL_USE_SCHANNEL): beside OpenSSL it forces
# CURL_WINDOWS_SSPI off whatever the command line says, and the library comes
# out without SSPI, Negotiate and NTLM through the system. Offered on Windows
# whatever the TLS library; ProxyOptionsForTest.LibraryHasTheSystemsLogins
# checks the result.
sed -i '/cmake_dependent_option(CURL_WINDOWS_SSPI/{n;s/^\( *\)CURL_USE_SCHANNEL OFF)/\1WIN32 OFF)/}' \
  "$curl_src/CMakeLists.txt"
grep -A1 'cmake_dependent_option(CURL_WINDOWS_SSPI' "$curl_src/CMakeLists.txt" | grep -q '^ *WIN32 OFF)' ||
  { log "the SSPI change no longer applies to curl's CMakeLists.txt"; exit 1; }
cmake_cross "$curl_src" "$work/build-curl" \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_CURL_MANUAL=OFF \
  -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF \
  -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
  -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DENABLE_UNIX_SOCKETS=OFF \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_ALTSVC=ON \
  -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_GETOPTIONS=ON \
  -DCURL_WINDOWS_SSPI=ON \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_NETRC=ON \
  -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON
cmake --build "$work/build-curl" -j"$jobs" >&2
cmake --install "$work/build-curl" >&2
# Notices and bill of materials: the licence as this source carries it.
record_source curl "$curl_src" COPYING

# --- libarchive: ZIP reading and the disk writer, over zlib only.
la_src=$(fetch_source libarchive)
cmake_cross "$la_src" "$work/build-libarchive" \
  -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ZLIB=ON \
  -DZLIB_LIBRARY="$mingw_zlib" -DZLIB_INCLUDE_DIR="$mingw_zlib_inc" \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
  -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
  -DENABLE_ICONV=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF \
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF
cmake --build "$work/build-libarchive" -j"$jobs" --target archive_static >&2
# Its install step wants the DLL: copy the static library and the headers.
mkdir -p "$prefix/lib" "$prefix/include"
la_lib=$(find "$work/build-libarchive" -name 'libarchive*.a' | head -n1)
cp "$la_lib" "$prefix/lib/libarchive.a"
cp "$la_src/libarchive/archive.h" "$la_src/libarchive/archive_entry.h" "$prefix/include/"
# Notices and bill of materials: the licence as this source carries it.
record_source libarchive "$la_src" COPYING

# --- pugixml
pugi_src=$(fetch_source pugixml)
# Without its stream and XPath interfaces, which the toolkit does not use:
# the streams alone pulled all of libstdc++'s locale support into the
# executable (cmake/Deps.cmake gives users the same two definitions).
cmake_cross "$pugi_src" "$work/build-pugixml" -DPUGIXML_BUILD_TESTS=OFF -DPUGIXML_NO_STL=ON -DPUGIXML_NO_XPATH=ON
cmake --build "$work/build-pugixml" -j"$jobs" >&2
cmake --install "$work/build-pugixml" >&2
# Notices and bill of materials: the licence as this source carries it.
record_source pugixml "$pugi_src" LICENSE.md

# --- GoogleTest, from the googletest package's sources
cmake_cross /usr/src/googletest "$work/build-gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
cmake --build "$work/build-gtest" -j"$jobs" >&2
cmake --install "$work/build-gtest" >&2

rm -rf "$work"
touch "$prefix/.complete"
log "libraries ready in $prefix"
echo "$prefix"
