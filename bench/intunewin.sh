#!/usr/bin/env bash
# Times writing the Intune content (.intunewin) of a package against the same kind of work
# by hand, on one file of random bytes (a package is already compressed), in alternating
# runs in one bench run:
#   ours:      intunewin-tool write (the library's WriteContent: inner ZIP, AES-256-CBC,
#              HMAC-SHA256, digest, outer ZIP with Detection.xml);
#   by hand:   zip (its default options) + openssl enc -aes-256-cbc + openssl dgst -sha256 -hmac;
#   by hand, zip -0: the same with zip storing instead of deflating, which is what ours does.
#
#   bench/intunewin.sh [SIZE_MB] [RUNS] [BUILD_DIR]    defaults: 300 MB, 5 runs each, build/
#
# Prints the median, minimum and maximum time of each side, the ratios of the medians
# (ours / by hand), ours' peak resident memory, and the load average when the runs ended.
# The keys on openssl's command lines are throwaway ones of this bench; the library never
# puts its keys on a command line.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${1:-300}
runs=${2:-5}
build=${3:-build}
tool=$build/tests/intunewin-tool
[ -x "$tool" ] || { echo "no $tool: build with -DBUILD_TESTING=ON first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/halvex-bench-intunewin.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((size_mb << 20))" /dev/urandom >"$work/VeskorEndpoint.exe"

ours() {
  rm -f "$work/ours.intunewin"
  /usr/bin/time -f %M -o "$work/rss" "$tool" write "$work/VeskorEndpoint.exe" VeskorEndpoint.exe "$work/ours.intunewin"
}

# $1: zip's options beyond -q.
by_hand() {
  rm -rf "$work/hand"
  mkdir "$work/hand"
  (cd "$work" && zip -q "$@" hand/inner.zip VeskorEndpoint.exe)
  openssl enc -aes-256-cbc -K "$(openssl rand -hex 32)" -iv "$(openssl rand -hex 16)" \
    -in "$work/hand/inner.zip" -out "$work/hand/encrypted"
  openssl dgst -sha256 -hmac "$(openssl rand -hex 32)" "$work/hand/encrypted" >/dev/null
}

# Seconds the command took, to the millisecond.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

# Median, minimum and maximum of the numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                      printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

: >"$work/t.ours"
: >"$work/t.hand"
: >"$work/t.stored"
rss_max=0
for ((i = 1; i <= runs; i++)); do
  timed ours >>"$work/t.ours"
  rss=$(cat "$work/rss")
  [ "$rss" -gt "$rss_max" ] && rss_max=$rss
  timed by_hand >>"$work/t.hand"
  timed by_hand -0 >>"$work/t.stored"
done

read -r ours_median ours_min ours_max < <(stats <"$work/t.ours")
read -r hand_median hand_min hand_max < <(stats <"$work/t.hand")
read -r stored_median stored_min stored_max < <(stats <"$work/t.stored")
echo "Intune content of a $size_mb MB package, $runs alternating runs each (median s, min, max):"
echo
echo "| side | median | min | max | ours / side |"
echo "|---|---|---|---|---|"
echo "| ours (intunewin-tool write) | $ours_median | $ours_min | $ours_max | |"
echo "| zip + openssl enc + openssl dgst -hmac | $hand_median | $hand_min | $hand_max | $(echo "scale=3; $ours_median / $hand_median" | bc) |"
echo "| zip -0 + openssl enc + openssl dgst -hmac | $stored_median | $stored_min | $stored_max | $(echo "scale=3; $ours_median / $stored_median" | bc) |"
echo
echo "ours' peak resident memory: $((rss_max / 1024)) MiB; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
