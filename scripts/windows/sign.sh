#!/usr/bin/env bash
# Signs Windows programs in place with osslsigncode (Authenticode, SHA-256) and an RFC 3161
# timestamp:
#
#   TEMBRIO_SIGN_CERT=code-signing.pfx TEMBRIO_SIGN_PASSWORD=... scripts/windows/sign.sh FILE...
#
# TEMBRIO_SIGN_CERT: a PKCS#12 file (.pfx/.p12) with the certificate, its chain and its key.
# TEMBRIO_SIGN_PASSWORD: its password (may be empty); handed to osslsigncode through a file
# descriptor, never on a command line.
# TEMBRIO_SIGN_TIMESTAMP_URL: the timestamp server (default http://timestamp.digicert.com); set
# it empty to sign without a timestamp (the signature then ends with the certificate).
set -euo pipefail

if [ -z "${TEMBRIO_SIGN_CERT:-}" ]; then
  echo "sign: TEMBRIO_SIGN_CERT is not set" >&2
  exit 1
fi
if [ ! -f "$TEMBRIO_SIGN_CERT" ]; then
  echo "sign: certificate file $TEMBRIO_SIGN_CERT does not exist" >&2
  exit 1
fi
if ! command -v osslsigncode > /dev/null; then
  echo "sign: osslsigncode is missing (Debian: apt-get install osslsigncode)" >&2
  exit 1
fi
timestamp_url="${TEMBRIO_SIGN_TIMESTAMP_URL-http://timestamp.digicert.com}"

for file in "$@"; do
  signed="$file.signed"
  args=(sign -pkcs12 "$TEMBRIO_SIGN_CERT" -readpass - -h sha256
        -n "Tembrio" -in "$file" -out "$signed")
  if [ -n "$timestamp_url" ]; then
    args+=(-ts "$timestamp_url")
  fi
  rm -f "$signed"
  if ! printf '%s' "${TEMBRIO_SIGN_PASSWORD:-}" | osslsigncode "${args[@]}" > "$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$file"
  echo "[sign] signed $file"
done
