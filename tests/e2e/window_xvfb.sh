#!/usr/bin/env bash
# The real reader in its own window on a real X server (Xvfb): keys typed
# into the window (xdotool), the window's pixels read back (ImageMagick's
# import) and compared with tavrin-shot's picture of the same screen.
# Usage: window_xvfb.sh TAVRIN_BINARY TAVRIN_SHOT CLOSE_WINDOW MAGAZINE_DIR
set -euo pipefail
tavrin=$1
shot=$2
close_window=$3
magazine=$4
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
work=$(mktemp -d /tmp/tavrin-xvfb-XXXXXX)
. "$(dirname "$0")/own_environment.sh"
own_environment "$work"
xvfb_pid=""
reader_pid=""
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name"
  fi
}

# A display of its own: Xvfb picks a free number and writes it to fd 5.
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

cp "$magazine/tavrin.dat" "$work/"
data="$work/tavrin.dat"
"$shot" --scale 2 "$data" =Cover= -o "$work/want-cover.png"
"$shot" --scale 2 --menu "$data" -o "$work/want-menu.png"
"$shot" --scale 2 "$data" =ke-bbs= -o "$work/want-bbs.png"

# Starts the reader in the work directory; sets reader_pid and window.
start() {  # start ARGS...
  (cd "$work" && exec "$tavrin" "$@" </dev/null >"$work/out" 2>"$work/err") &
  reader_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --pid "$reader_pid" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAIL: no window in 30 s"; cat "$work/err"; exit 1; }
  xdotool windowfocus --sync "$window"
}

# The cover's cursor blinks (cell 1, 25 at scale 2): left out of its compare.
mask_cursor() { convert "$1" -fill black -draw "rectangle 0,768,17,799" "$2"; }

# Waits until the window shows the picture (fades take 1.3 s); false after 30 s.
shows() {  # shows WANT.png [mask]
  local want=$1 mask=${2:-}
  local got="$work/got.png"
  for _ in $(seq 300); do
    import -window "$window" "$got" 2>/dev/null || true
    if [ -n "$mask" ]; then
      mask_cursor "$got" "$work/got-masked.png"
      mask_cursor "$want" "$work/want-masked.png"
      compare -metric AE "$work/got-masked.png" "$work/want-masked.png" null: 2>/dev/null && return 0
    else
      compare -metric AE "$got" "$want" null: 2>/dev/null && return 0
    fi
    sleep 0.1
  done
  echo "  differing pixels: $(compare -metric AE "$got" "$want" null: 2>&1 || true)"
  return 1
}

key() { xdotool key --delay 120 "$@"; }

# Sets code to the reader's exit code once it ends; 124 if it hangs (30 s).
await_exit() {
  code=124
  for _ in $(seq 300); do
    if [ "$(ps -o stat= -p "$reader_pid" 2>/dev/null | cut -c1)" != "Z" ] && kill -0 "$reader_pid" 2>/dev/null; then
      sleep 0.1
      continue
    fi
    code=0
    wait "$reader_pid" || code=$?
    reader_pid=""
    return
  done
}

start --window
check "title names the magazine and the issue" test "$(xdotool getwindowname "$window")" = "TAVRIN issue #7, December 1993"
check "720 x 400 at the largest whole scale that fits 1920 x 1080" \
  test "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = "1440x800"
check "the cover, pixel for pixel" shows "$work/want-cover.png" mask
key Return
check "the menu as first painted" shows "$work/want-menu.png"
key Down Return
check "an article (the BBS law)" shows "$work/want-bbs.png"
key Escape
sleep 1.5  # the fade out and the menu's fade in
key Up
check "back on the menu, the ring turned back" shows "$work/want-menu.png"
"$close_window" "$window"
await_exit
check "closing the window ends it as SIGHUP does (129), got $code" test "$code" = 129
check "and quietly" test ! -s "$work/err"

start --window --aspect 4:3
check "4:3 fills 1440 x 1080" \
  test "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = "1440x1080"
key ctrl+c
await_exit
check "Ctrl+C in the window is the break (255), got $code" test "$code" = 255

# The display going away, three ways: each ends through the exit guard like
# a closed window (129), the private directory removed, with one line of the
# reader's own and nothing of Xlib's.
mkdir -p "$work/run"
ends_cleanly() {  # ends_cleanly HOW
  await_exit
  check "$1: exit 129, got $code" test "$code" = 129
  check "$1: one line of the reader's own" test "$(cat "$work/err")" = "$2"
  check "$1: the private directory is gone" test -z "$(ls -A "$work/run")"
}
export XDG_RUNTIME_DIR="$work/run"
start --window "$data"
for _ in $(seq 50); do [ -n "$(ls -A "$work/run")" ] && break; sleep 0.1; done
check "a private directory while it runs" test -n "$(ls -A "$work/run")"
xdotool windowkill "$window"
ends_cleanly "its connection killed" "tavrin: the window's display went away"
start --window "$data"
"$close_window" --destroy "$window"
ends_cleanly "its window destroyed" "tavrin: the window's display refused it; was the window destroyed?"
start --window "$data"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
ends_cleanly "the X server gone" "tavrin: the window's display went away"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
