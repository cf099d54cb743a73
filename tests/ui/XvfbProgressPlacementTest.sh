#!/usr/bin/env bash
# Two copies of the real program build at once under Xvfb, their dialogs at two places on
# the screen: each progress window must sit over its own dialog and name its package. Then
# SIGTERM ends each build: the program exits with 82 and leaves no output folder behind.
#   XvfbProgressPlacementTest.sh <halvex> <installer module>
set -euo pipefail
halvex=$1
module=$2
scratch=${HALVEX_TEST_TMP:?run through run-isolated.sh}

fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
until [ -s "$scratch/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
  sleep 0.1
done
export DISPLAY=":$(cat "$scratch/display")"
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$scratch/config"

# A CID whose archive takes a while, and a program folder of its own.
cid="$scratch/CID/NORDAVIN"
for component in lorv bexu dimbel torqel ynda ynda64; do
  mkdir -p "$cid/$component"
  echo "$component payload" >"$cid/$component/payload.txt"
done
echo sync >"$cid/cidsync.upd"
echo "setup stand-in" >"$cid/setup.exe"
head -c $((48 << 20)) /dev/urandom >"$cid/lorv/payload.bin"
program="$scratch/program"
mkdir -p "$program/7za"
cp "$halvex" "$program/halvex"
ln -s /usr/bin/7za "$program/7za/7za"
cp "$module" "$program/7za/7zSD.sfx"
echo "stand-in" >"$program/ConfigUpdate.exe"

# The window of a process with this exact title, once it shows.
window_of() {
  local pid=$1 title=$2 found=
  until [ -n "$found" ]; do
    kill -0 "$pid" 2>/dev/null || fail "process $pid ended before \"$title\" showed: $(cat "$scratch/stderr-$pid")"
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] || sleep 0.1
  done
  echo "$found"
}
centre() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

places=("0 0" "1100 400")
dialogs=()
for n in 1 2; do
  # Each its own work folder: one user's two runs may not share one.
  mkdir -p "$scratch/temp$n"
  TEMP="$scratch/temp$n" "$program/halvex" -cidpath "$cid" -sfxpath "$scratch/out$n/Package$n.exe" \
    -updp http://updates.example.com/veskor >/dev/null 2>"$scratch/stderr-n$n" &
  pids+=($!)
  ln -sf "$scratch/stderr-n$n" "$scratch/stderr-$!"
  dialog=$(window_of "$!" "Veskor Zastrel")
  xdotool windowmove --sync "$dialog" ${places[$((n - 1))]}
  dialogs+=("$dialog")
done

progress=()
for n in 1 2; do
  pid=${pids[$((n - 1))]}
  dialog=${dialogs[$((n - 1))]}
  # Enter is Build Package; a key that lands before the window takes input is lost.
  found=
  until [ -n "$found" ]; do
    kill -0 "$pid" 2>/dev/null || fail "run $n ended: $(cat "$scratch/stderr-n$n")"
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key --window "$dialog" Return 2>/dev/null || true
    sleep 0.3
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Status - Package$n.exe\$" 2>/dev/null | head -n 1) || true
  done
  progress+=("$found")
done

for n in 1 2; do
  read -r dx dy <<<"$(centre "${dialogs[$((n - 1))]}")"
  read -r px py <<<"$(centre "${progress[$((n - 1))]}")"
  [ $((dx - px < 0 ? px - dx : dx - px)) -le 4 ] && [ $((dy - py < 0 ? py - dy : dy - py)) -le 4 ] ||
    fail "progress window $n centred at $px,$py, its dialog at $dx,$dy"
done
[ "$(centre "${progress[0]}")" != "$(centre "${progress[1]}")" ] || fail "both progress windows at one place"

# Asked to end during the build: the build stops, the run's output folder goes, exit 82.
for n in 1 2; do
  pid=${pids[$((n - 1))]}
  xdotool search --all --onlyvisible --pid "$pid" --name "^Status - Package$n.exe\$" >/dev/null ||
    fail "build $n was over before it could be stopped: make the CID larger"
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 82 ] || fail "run $n exit code $rc after SIGTERM; stderr: $(cat "$scratch/stderr-n$n")"
  [ ! -e "$scratch/out$n" ] || fail "run $n left its output folder: $(ls -la "$scratch/out$n")"
done
pids=()
echo "progress windows over their dialogs; SIGTERM exits 82 and leaves no output folder"
