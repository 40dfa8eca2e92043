#!/usr/bin/env bash
# The real reader in a real terminal: tmux at 80 x 25, keys sent as tmux
# sends a user's keys, the screen read back with its colours. What only a
# real terminal shows is checked here: the keys' escape sequences, where and
# in which colours the terminal draws, the alternate screen, the tty modes,
# Ctrl-C and the exit codes. Every step waits for the screen it expects
# (polling, with a time limit), never for a fixed time.
# Usage: reader_tmux.sh TAVRIN_BINARY FORMAT_TOOL MAGAZINE_DIR
set -euo pipefail
tavrin=$(realpath "$1")
format=$(realpath "$2")
magazine=$(realpath "$3")
export LANG=C.UTF-8 LC_ALL=C.UTF-8 SDL_AUDIODRIVER=none TERM=xterm-256color COLORTERM=truecolor
work=$(mktemp -d /tmp/tavrin-e2e-XXXXXX)
. "$(dirname "$0")/own_environment.sh"
own_environment "$work"
# A tmux server of this run's own, its socket in the work folder: runs side
# by side (or inside a tmux) never meet.
export TMUX_TMPDIR=$work
unset TMUX
sock=reader
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The titles and markers the reader is built with; titles[n-1] is item n's.
mapfile -t titles < <("$format" titles)
mapfile -t markers < <("$format" markers)
mapfile -t course < <("$format" course)  # the cover's, the menu's, the credits'
if [ "${#titles[@]}" -lt 13 ] || [ "${#course[@]}" -ne 3 ]; then
  echo "FAIL: $format gave no titles or markers"
  exit 1
fi
cover=${course[0]} credits=${course[2]}

failures=0
passes=0
tm() { tmux -L "$sock" "$@"; }
check() {  # check NAME COMMAND...: the command holds within 10 s
  local name=$1
  shift
  if eventually 10 "$@"; then
    passes=$((passes + 1))
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name"
    echo "--- screen:"
    tm capture-pane -p -t run 2>/dev/null | sed 's/^/  |/' || true
  fi
}
eventually() {  # eventually SECONDS COMMAND...: polls every 50 ms
  local tries=$(($1 * 20))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# Runs the reader in DIR under a shell that records the terminal modes
# before and after, and the exit code.
start() {  # start DIR
  local dir=$1
  cat >"$work/wrap.sh" <<WRAP
cd "$dir"
stty -g >"$work/stty.before"
"$tavrin"
code=\$?
stty -g >"$work/stty.after"
echo \$code >"$work/code"
WRAP
  rm -f "$work/code" "$work/stty.before" "$work/stty.after"
  tm -f /dev/null -u new-session -d -s run -x 80 -y 25 "bash --norc --noprofile"
  tm set -g escape-time 0
  tm set -g remain-on-exit on
  tm send-keys -t run "clear; bash $work/wrap.sh" Enter
}
stop() { tm kill-server 2>/dev/null || true; }
keys() { tm send-keys -t run "$@"; }
screen() { tm capture-pane -p -t run; }
row() { screen | sed -n "${1}p"; }
coloured_row() { tm capture-pane -p -e -t run | sed -n "${1}p"; }
# Columns 45-75, counted in characters (cut -c counts bytes); tmux leaves
# out the blanks at a row's end, so they are put back first.
title_row() {
  local line
  line="$(row "$1")$(printf '%80s' '')"
  printf '%s\n' "${line:44:31}"
}
titles_shown() { for r in 8 9 10 11 12 13 14 15 16; do title_row $r; done; }

# Predicates for check.
title_is() { [ "$(title_row "$1")" = "$2" ]; }
title_is_not() { [ "$(title_row "$1")" != "$2" ]; }
items_1_to_9_shown() { diff <(titles_shown) <(printf '%s\n' "${titles[@]:0:9}") >/dev/null; }
on_screen() { screen | grep -qF -- "$1"; }
coloured_row_has() { coloured_row "$1" | grep -qF -- "$2"; }
# Row ROW starts with line N of the test magazine's sections ("body N"; a
# shorter line leaves the tail of the longer one before it).
row_shows_body() { row "$1" | grep -qE "^body $2([^0-9]|\$)"; }
row_starts() { [[ "$(row "$1")" == "$2"* ]]; }
something_on_screen() { test -n "$(screen | tr -d ' \n')"; }
ended_with() { [ -s "$work/stty.after" ] && [ "$(cat "$work/code" 2>/dev/null)" = "$1" ]; }
modes_back() { [ -s "$work/stty.after" ] && cmp -s "$work/stty.before" "$work/stty.after"; }
reader_on_screen() { [ "$(tm display -p -t run '#{alternate_on}')" = 1 ]; }
main_screen_back() { [ "$(tm display -p -t run '#{alternate_on}')" = 0 ]; }
report_002_shown() { screen | grep -qE '^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$'; }

mkdir "$work/test" "$work/bundled" "$work/empty"
"$format" test-magazine >"$work/test/tavrin.dat"
cp "$magazine/tavrin.dat" "$work/bundled/"

# --- a whole course on the test magazine: every page says what it is ---
start "$work/test"
check "the cover is on screen" row_starts 1 "page $cover"
keys Escape
check "the menu shows item 5 under the bar" title_is 12 "${titles[4]}"
check "the bar is black on green" coloured_row_has 12 '48;2;0;170;0m'
check "row 8 is green on black" coloured_row_has 8 '38;2;0;170;0'
check "rows 8-16 hold items 1-9" items_1_to_9_shown
keys Down Down Down Down Down Down Down Down
check "eight Downs put item 13 under the bar" title_is 12 "${titles[12]}"
check "with items 9 and 4 at the ends" title_is 8 "${titles[8]}"
check "item 4 on row 16" title_is 16 "${titles[3]}"
keys Enter
check "Enter opens item 13's section" row_starts 1 "page ${markers[12]}"
check "a whole page of it" row_shows_body 24 24
keys Down
check "Down moves it up a line" row_shows_body 1 2
keys End
check "End shows the last page" row_shows_body 24 30
check "from line 7" row_shows_body 1 7
keys Home
check "Home shows it from line 2" row_shows_body 1 2
keys Up
check "Up then shows line 1" row_starts 1 "page ${markers[12]}"
keys PageUp
check "PgUp on the first page moves one line on" row_shows_body 1 2
keys PageDown
check "PgDn stops at the last page" row_shows_body 1 7
keys Escape
check "Esc returns to the menu with the same item" title_is 12 "${titles[12]}"
check "faded in again" coloured_row_has 12 '48;2;0;170;0m'
keys Escape
check "Esc in the menu shows the credits" row_starts 1 "page $credits"
keys Escape
check "the reader ends with exit code 0" ended_with 0
check "the terminal modes are back" modes_back
check "the main screen is back" main_screen_back
check "no scratch file is left" test ! -e "$work/test/\$\$\$\$\$\$\$\$.\$\$\$"
stop

# --- the bundled magazine, cover to credits ---
start "$work/bundled"
check "the bundled magazine takes the screen" reader_on_screen
check "with its cover" something_on_screen
keys Escape
check "its menu shows item 5 under the bar" title_is 12 "${titles[4]}"
check "its menu is faded in" coloured_row_has 12 '48;2;0;170;0m'
keys Escape
check "the bundled credits follow" title_is_not 12 "${titles[4]}"
check "and show" something_on_screen
keys Escape
check "the bundled magazine ends with exit code 0" ended_with 0
check "the terminal modes are back after the bundled magazine" modes_back
check "no scratch file is left by the bundled magazine" test ! -e "$work/bundled/\$\$\$\$\$\$\$\$.\$\$\$"
stop

# --- Ctrl-C in the menu ---
start "$work/test"
check "the cover again" row_starts 1 "page $cover"
keys Escape
check "the menu again" title_is 12 "${titles[4]}"
keys C-c
check "Ctrl-C ends the reader with exit code 255" ended_with 255
check "and ^C on the screen" on_screen "^C"
check "the terminal modes are back after Ctrl-C" modes_back
stop

# --- no data file ---
start "$work/empty"
check "a missing data file ends the reader with exit code 2" ended_with 2
check "and the run-time error report" report_002_shown
check "the terminal modes are back after the report" modes_back
stop

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
