#!/usr/bin/env bash
# Checks a .intunewin with unzip, python3 and openssl alone, against the setup file it must
# hold: the outer layout, the MAC over IV and ciphertext, the decryption, the digest and the
# size of the inner ZIP, and the setup file inside it byte for byte.
#   check_intunewin.sh CONTENT SETUP
# Prints each check; exits 1 at the first that fails.
set -euo pipefail
content=$1
setup=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
hex() { od -An -v -tx1 | tr -d ' \n'; }

unzip -l "$content"
entries=$(unzip -Z1 "$content" | sort)
[ "$entries" = $'IntuneWinPackage/Contents/IntunePackage.intunewin\nIntuneWinPackage/Metadata/Detection.xml' ] \
  || fail "the outer ZIP holds: $entries"
echo "outer layout: the two entries and nothing else"
unzip -q "$content" -d "$work/outer"
inner=$work/outer/IntuneWinPackage/Contents/IntunePackage.intunewin

# The description's values, binary ones in hex, as shell assignments.
python3 - "$work/outer/IntuneWinPackage/Metadata/Detection.xml" >"$work/values" <<'PY'
import base64, shlex, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "ApplicationInfo", root.tag
info = root.find("EncryptionInfo")
values = {
    "name": root.findtext("Name"), "size": root.findtext("UnencryptedContentSize"),
    "file_name": root.findtext("FileName"), "setup_file": root.findtext("SetupFile"),
    "profile": info.findtext("ProfileIdentifier"), "algorithm": info.findtext("FileDigestAlgorithm"),
}
for key, element in [("enc_key", "EncryptionKey"), ("mac_key", "MacKey"), ("iv", "InitializationVector"),
                     ("mac", "Mac"), ("digest", "FileDigest")]:
    values[key] = base64.b64decode(info.findtext(element), validate=True).hex()
for key, value in values.items():
    print(f"{key}={shlex.quote(value)}")
PY
# shellcheck disable=SC1091
. "$work/values"
[ "$file_name" = IntunePackage.intunewin ] || fail "FileName is $file_name"
[ "$profile" = ProfileVersion1 ] || fail "ProfileIdentifier is $profile"
[ "$algorithm" = SHA256 ] || fail "FileDigestAlgorithm is $algorithm"
[ ${#enc_key} -eq 64 ] && [ ${#mac_key} -eq 64 ] && [ ${#iv} -eq 32 ] && [ ${#mac} -eq 64 ] \
  && [ ${#digest} -eq 64 ] || fail "a key, the IV, the MAC or the digest has the wrong length"
echo "Detection.xml: Name=$name SetupFile=$setup_file FileName=$file_name $profile $algorithm"

[ "$(head -c 32 "$inner" | hex)" = "$mac" ] || fail "the MAC at the head differs from Detection.xml's"
[ "$(tail -c +33 "$inner" | head -c 16 | hex)" = "$iv" ] || fail "the IV after the MAC differs from Detection.xml's"
tail -c +33 "$inner" >"$work/iv-and-ciphertext"
computed=$(openssl dgst -sha256 -mac HMAC -macopt "hexkey:$mac_key" -binary "$work/iv-and-ciphertext" | hex)
[ "$computed" = "$mac" ] || fail "HMAC-SHA256 over IV and ciphertext is $computed, the stored MAC $mac"
echo "MAC: openssl dgst -sha256 -mac HMAC over IV||ciphertext equals the stored MAC"

tail -c +49 "$inner" >"$work/ciphertext"
openssl enc -d -aes-256-cbc -K "$enc_key" -iv "$iv" -in "$work/ciphertext" -out "$work/inner.zip" \
  || fail "openssl enc -d -aes-256-cbc refused the ciphertext"
[ "$(stat -c %s "$work/inner.zip")" = "$size" ] || fail "the inner ZIP has $(stat -c %s "$work/inner.zip") bytes, UnencryptedContentSize $size"
[ "$(sha256sum <"$work/inner.zip" | cut -d' ' -f1)" = "$digest" ] || fail "the inner ZIP's SHA-256 differs from FileDigest"
echo "decrypted: openssl enc -d -aes-256-cbc; $size bytes as UnencryptedContentSize; SHA-256 equals FileDigest"

unzip -l "$work/inner.zip"
[ "$(unzip -Z1 "$work/inner.zip")" = "$setup_file" ] || fail "the inner ZIP holds: $(unzip -Z1 "$work/inner.zip")"
mkdir "$work/setup"
unzip -q "$work/inner.zip" -d "$work/setup"
cmp "$work/setup/$setup_file" "$setup" || fail "the setup file inside differs from $setup"
echo "inner ZIP: only $setup_file, byte for byte the setup file"
echo "in order"
