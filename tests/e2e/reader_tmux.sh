#!/usr/bin/env bash
# The real reader in a real terminal: tmux at 80 x 25, keys sent as a user
# types them, the screen read back with its colours.
# Usage: reader_tmux.sh TAVRIN_BINARY MAGAZINE_DIR
set -euo pipefail
tavrin=$1
magazine=$2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 SDL_AUDIODRIVER=none TERM=xterm-256color COLORTERM=truecolor
work=$(mktemp -d /tmp/tavrin-e2e-XXXXXX)
sock="tavrin-e2e-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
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
    echo "--- screen:"
    tmux -L "$sock" capture-pane -p -t run 2>/dev/null | sed 's/^/  |/' || true
  fi
}

# Runs the reader in DIR under a shell that records the terminal modes
# before and after, and the exit code.
start() {  # start DIR
  local dir=$1
  cat >"$work/wrap.sh" <<WRAP
cd "$dir"
stty -g >"$work/stty.before"
"$tavrin"
echo \$? >"$work/code"
stty -g >"$work/stty.after"
WRAP
  rm -f "$work/code"
  tmux -L "$sock" -f /dev/null -u new-session -d -s run -x 80 -y 25 "bash --norc --noprofile"
  tmux -L "$sock" set -g escape-time 0
  tmux -L "$sock" set -g remain-on-exit on
  tmux -L "$sock" send-keys -t run "clear; bash $work/wrap.sh" Enter
}
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; }
keys() { tmux -L "$sock" send-keys -t run "$@"; sleep 0.15; }
screen() { tmux -L "$sock" capture-pane -p -t run; }
colours() { tmux -L "$sock" capture-pane -p -e -t run; }
row() { screen | sed -n "${1}p"; }
wait_for() {  # wait_for TEXT [SECONDS]
  local text=$1 limit=${2:-10}
  for _ in $(seq $((limit * 10))); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}
wait_code() {
  for _ in $(seq 100); do
    [ -s "$work/code" ] && return 0
    sleep 0.1
  done
  return 1
}
# Columns 45-75, counted in characters (cut -c counts bytes).
wait_row() {  # wait_row ROW TEXT: the row holds the text within 3 s
  for _ in $(seq 30); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
title_row() {
  local line
  line=$(row "$1")
  printf '%s\n' "${line:44:31}"
}

# --- a whole course on the bundled magazine ---
mkdir "$work/mag"
cp "$magazine/tavrin.dat" "$work/mag/"
start "$work/mag"
sleep 2.5  # the cover fades in
check "the cover is on screen" test -n "$(screen | tr -d ' \n')"
keys Escape
check "the menu shows item 5 under the bar" wait_for "        Issue #7 Intro         "
sleep 1
titles() { for r in 8 9 10 11 12 13 14 15 16; do title_row $r; done; }
check "rows 8-16 hold items 1-9" diff <(titles) <(printf "%s\n" "  Kestrum: The Borrowed Light  " " Grey Oriel: Hollow Cathedrals " " Lanterns Below: Iron Elegies  " \
    "             QUIT              " "        Issue #7 Intro         " "     Kestrum: The BBS law      " \
    "   Grey Oriel: Logo Tutorial   " "Kestrum: Tallow Knave Interview" "  Kestrum: Pilgrim Interview   ")
check "the bar is black on green" bash -c "tmux -L $sock capture-pane -p -e -t run | sed -n 12p | grep -qF '48;2;0;170;0m'"
check "row 8 is green on black" bash -c "tmux -L $sock capture-pane -p -e -t run | sed -n 8p | grep -qF '38;2;0;170;0'"
for _ in 1 2 3 4 5 6 7 8; do keys Down; done
sleep 0.3
check "eight Downs put item 13 under the bar" test "$(title_row 12)" = "     Brask: Hirez Reviews      "
check "with items 9 and 4 at the ends" test "$(title_row 8)$(title_row 16)" = "  Kestrum: Pilgrim Interview                QUIT              "
keys Enter
check "Enter opens the article" wait_for "H I R E Z   R E V I E W S"
check "its header on row 2" wait_row 2 'H I R E Z'
sleep 1
keys Down
check "Down moves it up a row" wait_row 1 'H I R E Z'
keys PageDown
keys End
keys Home
keys Up
check "Home then Up show it from the top again" wait_row 2 'H I R E Z'
keys PageUp
check "PgUp on the first page moves one line on" wait_row 1 'H I R E Z'
keys Escape
check "Esc returns to the menu with the same item" wait_for "     Brask: Hirez Reviews      "
sleep 1
keys Escape
sleep 2.5
keys Escape
check "the reader ends" wait_code
check "with exit code 0" test "$(cat "$work/code" 2>/dev/null)" = 0
check "the terminal modes are back" cmp -s "$work/stty.before" "$work/stty.after"
check "the main screen is back" test "$(tmux -L "$sock" display -p -t run '#{alternate_on}')" = 0
check "no scratch file is left" test ! -e "$work/mag/\$\$\$\$\$\$\$\$.\$\$\$"
stop

# --- Ctrl-C in the menu ---
start "$work/mag"
sleep 2
keys Escape
wait_for "Issue #7 Intro" >/dev/null || true
sleep 1
keys C-c
check "Ctrl-C ends the reader" wait_code
check "with exit code 255" test "$(cat "$work/code" 2>/dev/null)" = 255
check "and ^C on the screen" wait_for "^C" 2
check "the terminal modes are back after Ctrl-C" cmp -s "$work/stty.before" "$work/stty.after"
stop

# --- no data file ---
mkdir "$work/empty"
start "$work/empty"
check "a missing data file ends the reader" wait_code
check "with exit code 2" test "$(cat "$work/code" 2>/dev/null)" = 2
check "and the run-time error report" bash -c "tmux -L $sock capture-pane -p -t run | grep -qE '^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$'"
check "the terminal modes are back after the report" cmp -s "$work/stty.before" "$work/stty.after"
stop

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
