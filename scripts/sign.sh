#!/usr/bin/env bash
# Authenticode signing and verification of a Windows executable with
# osslsigncode (Debian's package), as the release command uses them:
#
#   scripts/sign.sh sign IN.exe OUT.exe
#       Signs with a SHA-256 digest. The key and certificate come from
#         MARROWTIDE_SIGN_PFX            a PKCS#12 file (certificate chain and key), or
#         MARROWTIDE_SIGN_PKCS11_MODULE  a PKCS#11 module (a hardware token) with
#         MARROWTIDE_SIGN_PKCS11_KEY     the key's PKCS#11 URI or id, and optionally
#         MARROWTIDE_SIGN_PKCS11_CERT    the certificate chain: a PEM file or a PKCS#11
#                                        URI (default: the token's certificate of the key)
#       MARROWTIDE_SIGN_PASSWORD_FILE names the file that holds the PKCS#12
#       password or the token's PIN; it is handed to osslsigncode by name,
#       so the secret never appears on a command line or in this output.
#       MARROWTIDE_TIMESTAMP_URL: an RFC 3161 time stamp server; without
#       it the signature carries no time stamp, and says so.
#   scripts/sign.sh verify FILE [CA.pem]
#       Verifies FILE's signature and digest; the chain against CA.pem
#       (default: MARROWTIDE_SIGN_VERIFY_CA, else the system's bundle).
#   scripts/sign.sh configured
#       Exit status 0 when the environment names a key to sign with.
set -euo pipefail
. "$(dirname "$0")/host-tools.sh"

log() { echo "sign: $*" >&2; }

configured() {
  [ -n "${MARROWTIDE_SIGN_PFX:-}" ] || [ -n "${MARROWTIDE_SIGN_PKCS11_MODULE:-}" ]
}

sign() {
  local in=$1 out=$2
  local args=(sign -h sha256 -n "${MARROWTIDE_SIGN_DESCRIPTION:-Marrowtide Setup}")
  if [ -n "${MARROWTIDE_SIGN_PFX:-}" ] && [ -n "${MARROWTIDE_SIGN_PKCS11_MODULE:-}" ]; then
    log "both MARROWTIDE_SIGN_PFX and MARROWTIDE_SIGN_PKCS11_MODULE are set: name one key"
    return 2
  fi
  if [ -n "${MARROWTIDE_SIGN_PFX:-}" ]; then
    [ -r "$MARROWTIDE_SIGN_PFX" ] || { log "cannot read MARROWTIDE_SIGN_PFX ($MARROWTIDE_SIGN_PFX)"; return 2; }
    args+=(-pkcs12 "$MARROWTIDE_SIGN_PFX")
    log "key and certificate from the PKCS#12 file $MARROWTIDE_SIGN_PFX"
  elif [ -n "${MARROWTIDE_SIGN_PKCS11_MODULE:-}" ]; then
    [ -n "${MARROWTIDE_SIGN_PKCS11_KEY:-}" ] || { log "MARROWTIDE_SIGN_PKCS11_KEY is not set"; return 2; }
    args+=(-pkcs11module "$MARROWTIDE_SIGN_PKCS11_MODULE" -key "$MARROWTIDE_SIGN_PKCS11_KEY")
    local cert=${MARROWTIDE_SIGN_PKCS11_CERT:-$MARROWTIDE_SIGN_PKCS11_KEY}
    if [ -f "$cert" ]; then args+=(-certs "$cert"); else args+=(-pkcs11cert "$cert"); fi
    log "key from the PKCS#11 token of $MARROWTIDE_SIGN_PKCS11_MODULE"
  else
    log "no key: set MARROWTIDE_SIGN_PFX or MARROWTIDE_SIGN_PKCS11_MODULE"
    return 2
  fi
  if [ -n "${MARROWTIDE_SIGN_PASSWORD_FILE:-}" ]; then
    [ -r "$MARROWTIDE_SIGN_PASSWORD_FILE" ] ||
      { log "cannot read MARROWTIDE_SIGN_PASSWORD_FILE ($MARROWTIDE_SIGN_PASSWORD_FILE)"; return 2; }
    args+=(-readpass "$MARROWTIDE_SIGN_PASSWORD_FILE")
  fi
  if [ -n "${MARROWTIDE_TIMESTAMP_URL:-}" ]; then
    args+=(-ts "$MARROWTIDE_TIMESTAMP_URL")
    log "RFC 3161 time stamp from $MARROWTIDE_TIMESTAMP_URL"
  else
    log "no time stamp: MARROWTIDE_TIMESTAMP_URL is not set, so the signature stops being valid when the certificate expires"
  fi
  rm -f "$out"
  # osslsigncode's own output names files and the outcome, never the secret.
  osslsigncode "${args[@]}" -in "$in" -out "$out" >&2
}

verify() {
  local file=$1 ca=${2:-${MARROWTIDE_SIGN_VERIFY_CA:-/etc/ssl/certs/ca-certificates.crt}}
  local args=(verify -in "$file" -CAfile "$ca")
  # A time stamp's own chain is checked against the same anchors unless
  # MARROWTIDE_TIMESTAMP_CA names the time stamp authority's.
  args+=(-TSA-CAfile "${MARROWTIDE_TIMESTAMP_CA:-$ca}")
  osslsigncode "${args[@]}"
}

case "${1:-}" in
  sign) [ $# -eq 3 ] || { log "usage: sign.sh sign IN OUT"; exit 2; }; sign "$2" "$3" ;;
  verify) [ $# -ge 2 ] && [ $# -le 3 ] || { log "usage: sign.sh verify FILE [CA.pem]"; exit 2; }; verify "${@:2}" ;;
  configured) configured ;;
  *) log "usage: sign.sh sign IN OUT | verify FILE [CA.pem] | configured"; exit 2 ;;
esac
