#!/usr/bin/env bash
# Signs a copy of the installer with a throwaway code-signing CA through
# scripts/sign.sh (the release's own signing), and checks the signature the
# two ways a vendor and a user would: osslsigncode against that CA, and
# Windows' WinVerifyTrust under Wine once the CA is in the prefix's root
# store. A single changed byte must fail both.
#
# Wine 8's WinVerifyTrust checks the signature and the file's digest
# (TRUST_E_BAD_DIGEST 0x80096010 on a changed byte, TRUST_E_NOSIGNATURE
# 0x800B0100 unsigned), but its Authenticode policy also passes a chain that
# ends in an untrusted root, where Windows answers CERT_E_UNTRUSTEDROOT:
# verify_trust therefore also requires the signer's chain, as WinVerifyTrust
# built it, to end in a trusted root (CERT_TRUST_IS_UNTRUSTED_ROOT 0x20).
#
#   signing_test.sh SETUP.exe VERIFY_TRUST.exe TEST_ENV
# (TEST_ENV: the build folder's test-env, which runs a command in its prefix)
set -euo pipefail
setup=$1 verify_trust=$2 test_env=$3
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/host-tools.sh"

work=$(mktemp -d)
ca_key=""
tsa_pid=""
cleanup() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
  # The throwaway CA leaves the prefix's root store with the test.
  if [ -n "$ca_key" ]; then
    "$test_env" wine reg delete "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$ca_key" /f \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

failures=0
check() {  # check WHAT pass|fail|fail:TEXT COMMAND...  (TEXT: what the output must say why)
  local what=$1 want=${2%%:*} why=""
  [[ $2 == *:* ]] && why=${2#*:}
  shift 2
  local got=0
  "$@" >out.txt 2>&1 || got=$?
  if { [ "$want" = pass ] && [ $got -eq 0 ]; } ||
     { [ "$want" = fail ] && [ $got -ne 0 ] && { [ -z "$why" ] || grep -qF -- "$why" out.txt; }; }; then
    echo "ok   $what ($(tail -n 1 out.txt))"
  else
    echo "FAIL $what: expected to $want${why:+ with \"$why\"}, exit status $got"
    sed 's/^/     /' out.txt
    failures=$((failures + 1))
  fi
}

# A CA, a code-signing certificate it issued, and the PKCS#12 file with a
# random password in a file of its own.
cat > ext.cnf <<'EOF'
[throwaway_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[throwaway_leaf]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throwaway Code Signing CA" \
  -config <(cat /etc/ssl/openssl.cnf ext.cnf) -extensions throwaway_ca 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr \
  -subj "/CN=Marrowtide Technology Co., Ltd/O=Marrowtide Technology Co., Ltd" 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 2 \
  -extfile ext.cnf -extensions throwaway_leaf 2>/dev/null
openssl x509 -in ca.pem -outform der -out ca.der
ca_key=$(openssl x509 -in ca.pem -noout -fingerprint -sha1 | cut -d= -f2 | tr -d :)
password="pw-$(openssl rand -hex 12)"
umask 077
printf '%s' "$password" > password.txt
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile ca.pem -out leaf.pfx -passout file:password.txt

cp "$setup" unsigned.exe
check "signed with the PKCS#12 file" pass \
  env MARROWTIDE_SIGN_PFX=leaf.pfx MARROWTIDE_SIGN_PASSWORD_FILE=password.txt MARROWTIDE_TIMESTAMP_URL= \
  "$root/scripts/sign.sh" sign unsigned.exe signed.exe
if grep -qF "$password" out.txt; then
  echo "FAIL the signing output shows the password"
  failures=$((failures + 1))
fi
cp out.txt sign-plain.txt
check "a wrong password is refused" fail \
  env MARROWTIDE_SIGN_PFX=leaf.pfx MARROWTIDE_SIGN_PASSWORD_FILE=ca.der "$root/scripts/sign.sh" sign unsigned.exe x.exe
check "the signed file is the built file plus its signature" pass \
  "$MARROWTIDE_PYTHON" "$root/release/pe_compare.py" --signed unsigned.exe signed.exe

# One byte of the signed file changed, in the middle of its code.
"$MARROWTIDE_PYTHON" - signed.exe changed.exe <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
table = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
size, start = struct.unpack_from("<II", data, table + 16)   # the first section: .text
data[start + size // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
EOF

check "osslsigncode: the signature verifies against the CA" pass "$root/scripts/sign.sh" verify signed.exe ca.pem
check "osslsigncode: a changed byte fails" fail:MISMATCH "$root/scripts/sign.sh" verify changed.exe ca.pem
check "osslsigncode: the unsigned file fails" fail "$root/scripts/sign.sh" verify unsigned.exe ca.pem
check "osslsigncode: against another CA it fails" fail:"certificate verify error" "$root/scripts/sign.sh" verify signed.exe /etc/ssl/certs/ca-certificates.crt

check "WinVerifyTrust: before the CA is a root, the chain is untrusted" fail:"chain status 0x00000020" "$test_env" wine "$verify_trust" signed.exe
check "the CA is added to the prefix's root store" pass "$test_env" wine "$verify_trust" --add-root ca.der
check "WinVerifyTrust: the signature is trusted" pass "$test_env" wine "$verify_trust" signed.exe
# An RFC 3161 time stamp from a throwaway time stamp authority under the
# same CA; without MARROWTIDE_TIMESTAMP_URL the signing says it has none.
grep -q "no time stamp: MARROWTIDE_TIMESTAMP_URL is not set" sign-plain.txt ||
  { echo "FAIL signing without a time stamp server does not say so"; failures=$((failures + 1)); }
cat > tsa.cnf <<'TSA'
[tsa_leaf]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[throwaway_tsa]
serial = ./tsa-serial
crypto_device = builtin
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
signer_digest = sha256
TSA
echo 01 > tsa-serial
openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Throwaway Time Stamp Authority" 2>/dev/null
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out tsa.pem -days 2 \
  -extfile tsa.cnf -extensions tsa_leaf 2>/dev/null
"$MARROWTIDE_PYTHON" "$root/release/testing/tsa_server.py" tsa.cnf throwaway_tsa tsa.pem tsa.key ca.pem > tsa-port.txt &
tsa_pid=$!
for _ in $(seq 50); do [ -s tsa-port.txt ] && break; sleep 0.1; done
check "signed with a time stamp from the TSA" pass \
  env MARROWTIDE_SIGN_PFX=leaf.pfx MARROWTIDE_SIGN_PASSWORD_FILE=password.txt \
  MARROWTIDE_TIMESTAMP_URL="http://127.0.0.1:$(cat tsa-port.txt)" \
  "$root/scripts/sign.sh" sign unsigned.exe stamped.exe
"$root/scripts/sign.sh" verify stamped.exe ca.pem > stamped.txt 2>&1 || true
if grep -q "Timestamp Server Signature verification: ok" stamped.txt && grep -q "^Succeeded" stamped.txt; then
  echo "ok   osslsigncode: the time stamp verifies ($(grep -m1 'Timestamp time' stamped.txt | sed 's/^[[:space:]]*//'))"
else
  echo "FAIL osslsigncode: the time stamp does not verify"
  sed 's/^/     /' stamped.txt
  failures=$((failures + 1))
fi
check "WinVerifyTrust: the time-stamped signature is trusted" pass "$test_env" wine "$verify_trust" stamped.exe

# The same certificate's key on a PKCS#11 token (SoftHSM, a software token
# with a token's interface), the certificate chain from a file.
mkdir tokens
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$work" > softhsm2.conf
export SOFTHSM2_CONF=$work/softhsm2.conf
pin="$(openssl rand -hex 6)"
printf '%s' "$pin" > pin.txt
softhsm2-util --init-token --free --label marrowtide-test --pin "$pin" --so-pin "$(openssl rand -hex 6)" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in leaf.key -out leaf.p8
softhsm2-util --import leaf.p8 --token marrowtide-test --label signing --id 01 --pin "$pin" >/dev/null
cat leaf.pem ca.pem > chain.pem
check "signed with the key on a PKCS#11 token" pass \
  env MARROWTIDE_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so \
  MARROWTIDE_SIGN_PKCS11_KEY="pkcs11:token=marrowtide-test;object=signing;type=private" \
  MARROWTIDE_SIGN_PKCS11_CERT=chain.pem MARROWTIDE_SIGN_PASSWORD_FILE=pin.txt MARROWTIDE_TIMESTAMP_URL= \
  "$root/scripts/sign.sh" sign unsigned.exe token-signed.exe
if grep -qF "$pin" out.txt; then
  echo "FAIL the signing output shows the token's PIN"
  failures=$((failures + 1))
fi
check "osslsigncode: the token's signature verifies against the CA" pass \
  "$root/scripts/sign.sh" verify token-signed.exe ca.pem
check "WinVerifyTrust: the token's signature is trusted" pass "$test_env" wine "$verify_trust" token-signed.exe

check "WinVerifyTrust: a changed byte fails" fail:"WinVerifyTrust 0x80096010" "$test_env" wine "$verify_trust" changed.exe
check "WinVerifyTrust: the unsigned file fails" fail:"WinVerifyTrust 0x800b0100" "$test_env" wine "$verify_trust" unsigned.exe

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
