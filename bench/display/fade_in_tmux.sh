#!/usr/bin/env bash
# Times FadeOut (10) and FadeIn (10) in a real terminal (tmux at 80 x 25).
# Usage: bench/display/fade_in_tmux.sh build/bench/display/bench_fade
set -euo pipefail
bench=$(realpath "$1")
report=$(mktemp)
sock="tavrin-fade-$$"
tmux -L "$sock" -f /dev/null -u new-session -d -x 80 -y 25 \
  "LANG=C.UTF-8 COLORTERM=truecolor '$bench' --in-terminal '$report'"
for _ in $(seq 200); do [ -s "$report" ] && break; sleep 0.1; done
tmux -L "$sock" kill-server 2>/dev/null || true
cat "$report"
rm -f "$report"
