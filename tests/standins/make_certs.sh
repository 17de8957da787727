#!/usr/bin/env bash
# Makes the test certificates of the local stand-ins in DIR (once; an existing
# set is kept):
#   ca.pem                      the test CA that test builds embed as their only trust anchor
#   server.pem/.key             127.0.0.1 and localhost, issued by that CA
#   other-ca.pem, other.pem/.key  the same names, issued by a CA nobody trusts
#   wronghost.pem/.key          issued by the test CA for another host name
set -euo pipefail
. "$(dirname "$0")/../../scripts/host-tools.sh"
dir=${1:?usage: make_certs.sh DIR}
mkdir -p "$dir"
cd "$dir"
[ -f .complete ] && exit 0

days=3650
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

make_ca() { # name subject
  openssl req -x509 $ec -keyout "$1.key" -out "$1.pem" -days $days -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_leaf() { # name ca subject san
  openssl req $ec -keyout "$1.key" -out "$1.csr" -subj "$3" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days $days \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "/CN=Marrowtide Test CA"
make_ca other-ca "/CN=Untrusted Other CA"
make_leaf server ca "/CN=127.0.0.1" "IP:127.0.0.1,DNS:localhost"
make_leaf other other-ca "/CN=127.0.0.1" "IP:127.0.0.1,DNS:localhost"
make_leaf wronghost ca "/CN=wrong-host.invalid" "DNS:wrong-host.invalid"
touch .complete
