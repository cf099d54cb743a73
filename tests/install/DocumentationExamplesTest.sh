#!/usr/bin/env bash
# Runs, as written, every example of the manual pages (each .EX block) and README's examples
# of the programs: the signing example and the commands it names in its text. The places
# they name outside the sample (/srv, /root, /etc/ssl, and the time-stamp server) are moved
# into a scratch folder; the programs are the build's, in a program folder laid out as an
# installation has it, found on PATH.
#   DocumentationExamplesTest.sh SOURCE_DIR BUILD_DIR
# README's setup, build and install commands are what scripts/test.sh and the install
# tests themselves run; they are not repeated here.
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d "${HALVEX_TEST_TMP:-${TMPDIR:-/tmp}}/examples.XXXXXX")
tsa=
cleanup() {
  [ -z "$tsa" ] || kill "$tsa" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The programs, as /usr/lib/halvex and /usr/bin hold them, with a labelled stand-in for the
# administrator's ConfigUpdate.exe.
program=$work/lib/halvex
mkdir -p "$program/7za" "$work/bin"
cp "$build/halvex" "$build/halvex-inspect" "$program/"
ln -s "$(readlink -f "$build/7za/7za")" "$program/7za/7za"
cp "$build/7za/7zSD.sfx" "$program/7za/"
printf 'TEST STAND-IN FOR ConfigUpdate.exe\r\n' > "$program/ConfigUpdate.exe"
ln -s ../lib/halvex/halvex "$work/bin/halvex"
# A build folder holds halvex-obscure beside the program.
ln -s "$work/bin/halvex-obscure" "$program/halvex-obscure"
ln -s ../lib/halvex/halvex-inspect "$work/bin/halvex-inspect"
cp "$build/halvex-obscure" "$work/bin/"
export PATH=$work/bin:$PATH

# What the examples name: the sample CID, an update password, a private CA, and a folder
# of packages.
mkdir -p "$work/srv/cid" "$work/srv/out" "$work/srv/packages" "$work/root" "$work/etc/ssl"
cp -r "$source/examples/NORDAVIN" "$source/examples/KELDWIN" "$work/srv/cid/"
printf 'update secret\n' > "$work/root/update-password.txt"

# A throw-away authority, a code-signing PKCS#12 file and a time-stamp authority.
keys=$work/keys
mkdir -p "$keys"
newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
issue() { # key subject extensions output
  openssl req -new -key "$1" -subj "$2" 2>/dev/null |
    openssl x509 -req -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -days 10 -extfile <(printf '%b' "$3") \
      -out "$4" 2>/dev/null
}
newkey "$keys/ca.key"
openssl req -x509 -new -key "$keys/ca.key" -out "$keys/ca.pem" -days 30 -subj "/CN=Example CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
cp "$keys/ca.pem" "$work/etc/ssl/private-ca.pem"
newkey "$keys/signer.key"
issue "$keys/signer.key" "/CN=Example Signer" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' "$keys/signer.pem"
newkey "$keys/tsa.key"
issue "$keys/tsa.key" "/CN=Example TSA" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' \
  "$keys/tsa.pem"
python3 "$source/tests/support/time_stamp_authority.py" "$keys" &
tsa=$!
for _ in $(seq 3000); do [ -f "$keys/port" ] && break; sleep 0.01; done
[ -f "$keys/port" ] || { echo "the time-stamp authority did not start" >&2; exit 1; }
timestamp=http://127.0.0.1:$(cat "$keys/port")/

# Runs one example in `folder` with the password on standard input; it must end with 0
# and, where it prints the build's exit status, print 0.
run_example() { # name folder text
  local name=$1 folder=$2 text=$3 output
  echo "== $name"
  printf '%s\n' "$text" | sed 's/^/   /'
  if ! output=$(cd "$folder" && bash -euo pipefail -c "$text" < "$work/root/update-password.txt" 2>&1); then
    fail "$name: $output"
    return
  fi
  printf '%s\n' "$output" | sed 's/^/   | /'
  if [[ $text == *'exit status'* && $output != *'exit status: 0'* ]]; then
    fail "$name: the build did not succeed"
  fi
}
relocate() {
  sed -e "s#/srv/#$work/srv/#g" -e "s#/root/#$work/root/#g" -e "s#/etc/ssl/#$work/etc/ssl/#g"
}

# The manual pages' examples, in order: the token, then the builds that use it. The package
# halvex-inspect reads, with its Intune content, is built first, where its examples look.
halvex -cli -cidpath "$work/srv/cid/NORDAVIN" -sfxpath "$work/srv/packages/VeskorEndpoint.exe" -intunewin \
  -intuneuninstall uninstall.exe -intunedetect 'file:C:\Veskor' > /dev/null
for page in halvex-obscure halvex halvex-inspect; do
  # halvex makes a missing TEMP itself; halvex-inspect decrypts Intune content into it.
  [ "$page" != halvex-inspect ] || mkdir -p "${TEMP:-/tmp}"
  n=0
  while IFS= read -r -d '' block; do
    n=$((n + 1))
    run_example "$page(1) example $n" "$work/srv/packages" "$(printf '%s' "$block" | relocate)"
  done < <(awk '/^\.EX/ { on = 1; text = ""; next }
                /^\.EE/ { on = 0; printf "%s%c", text, 0; next }
                on { text = text $0 "\n" }' "$source/doc/$page.1.in" |
           sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' -z)
  [ "$n" -gt 0 ] || fail "$page(1) has no example"
done

# README's examples, from the source folder's layout: build/ is the program folder.
readme=$work/readme
mkdir -p "$readme/examples" "$readme/out"
ln -s "$program" "$readme/build"
ln -s "$work/srv/cid/NORDAVIN" "$readme/examples/NORDAVIN"
cp "$keys/signer.key" "$keys/signer.pem" "$readme/"
printf 'p12 secret\n' > "$readme/p12-password.txt"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
  -passout file:"$readme/p12-password.txt" -out "$readme/signer.p12"
cp "$work/root/update-password.txt" "$readme/password.txt"
signing=$(awk '/^    build\/halvex -cli / { on = 1; text = "" }
               on { text = text $0 "\n"; if ($0 !~ /\\$/) { on = 0; if (text ~ /-signpkcs12/) { printf "%s", text; exit } } }' \
  "$source/README.md" | sed 's/^    //')
[ -n "$signing" ] || fail "README has no signing example"
run_example "README: signing" "$readme" "${signing//http:\/\/timestamp.example\//$timestamp}"
[ -f "$readme/out/VeskorEndpoint.exe" ] || fail "README's signing example made no package"
for inline in 'halvex-obscure < password.txt' 'build/halvex-obscure < password.txt' \
  'sha256sum -c VeskorEndpoint.exe.sha256'; do
  grep -qF "\`$inline\`" "$source/README.md" || fail "README no longer says \`$inline\`"
done
run_example "README: halvex-obscure" "$readme" 'halvex-obscure < password.txt'
run_example "README: build/halvex-obscure" "$readme" 'build/halvex-obscure < password.txt'
run_example "README: sha256sum" "$readme/out" 'sha256sum -c VeskorEndpoint.exe.sha256'
run_example "README: halvex-inspect" "$readme/out" \
  "halvex-inspect VeskorEndpoint.exe -cafile $keys/ca.pem"

[ "$failures" -eq 0 ] || { echo "$failures example(s) failed" >&2; exit 1; }
echo "every example ran"
