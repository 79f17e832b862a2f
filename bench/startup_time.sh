#!/usr/bin/env bash
# Times the start of `savro -a<address>` against a fast modem (savro-modem-sim on loopback),
# under its own Xvfb, from the moment the program is started:
#   no modem           `savro` without an address, to its window: the program's own start
#                      (run before each start with the address, so both see the same load);
#   fetch 1, fetch 2   the two reads of "savro:" that start real-time update (not drawn),
#                      one poll period (1 s) apart;
#   window             the main window is on the screen (it is shown once they are done);
#   fetch 3            the first timer tick's read, one period later: the first frame;
#   drawn              the window shows it (the gray title band), by the start of the first
#                      look that found it; the looks begin at fetch 3 and take some 20-50 ms.
# The order fixes about 1.0 s to the window and 2.0 s to the first frame: the window should
# come the program's own start and the 1 s pause after the start, and fetch 3 the 1 s period
# after fetch 2; what the medians show beyond that is printed last.
#
#   bench/startup_time.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
set -euo pipefail

build=${1:-build}
runs=${2:-5}
sim="$build/sim/savro-modem-sim"
savro="$build/app/savro"
for program in "$sim" "$savro" /usr/bin/Xvfb /usr/bin/xwininfo /usr/bin/convert /usr/bin/import; do
  [ -x "$program" ] || { echo "startup_time: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do kill "${pids[k]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", 1000 * (b - a) }'; }

# Waits, polling, until "$@" succeeds; at most $limit seconds. Prints the time at which the
# successful try began (what it saw was there by then).
limit=10
until_true() {
  local deadline try
  deadline=$(awk -v t="$EPOCHREALTIME" -v l="$limit" 'BEGIN { printf "%.6f", t + l }')
  while :; do
    try=$EPOCHREALTIME
    if "$@"; then
      echo "$try"
      return 0
    fi
    if awk -v t="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(t > d) }'; then return 1; fi
    sleep 0.005
  done
}

# Xvfb picks a free display and names it on the descriptor given.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
pids+=($!)
exec 4< "$work/display"
read -r -t 10 display <&4 || { echo "startup_time: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

# The simulator's lines, each stamped with the time it arrived.
mkfifo "$work/sim.out"
"$sim" --listen 127.0.0.1:0 > "$work/sim.out" &
pids+=($!)
exec 5< "$work/sim.out"
read -r -t 10 line <&5 || { echo "startup_time: the simulator did not start" >&2; exit 1; }
address=${line#listening on }
while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done <&5 > "$work/sim.log" &
pids+=($!)

fetches_since() { awk -v from="$1" '$1 >= from && /RETR savro:/' "$work/sim.log"; }
has_fetches() { [ "$(fetches_since "$1" | wc -l)" -ge "$2" ]; }
window_shown() { xwininfo -name "$1" 2> /dev/null | grep -q IsViewable; }
window_id() { xwininfo -name "$1" | awk '/Window id:/ { print $4 }'; }
# The title band's gray, in the column at the left under the menu bar.
frame_drawn() {
  [ "$(import -window "$1" -crop 1x80+2+0 -depth 8 txt:- 2> /dev/null | grep -c 'A0A0A0')" -ge 4 ]
}

export SAVRO_REGISTRY="$work/settings.reg"  # default size, and nothing of the user's touched
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '%-4s %9s   %9s %9s %9s %9s %9s\n' run "no modem" "fetch 1" "fetch 2" window "fetch 3" drawn
results=()
for ((run = 1; run <= runs; run++)); do
  # Without an address: the program's own start to its window.
  start=$EPOCHREALTIME
  "$savro" 2> "$work/savro.err" &
  app=$!
  pids+=($app)
  shown=$(until_true window_shown "Savro") || { echo "startup_time: no window" >&2; exit 1; }
  kill "$app"
  wait "$app" 2> /dev/null || true
  alone=$(ms "$start" "$shown")

  # With the modem's address.
  start=$EPOCHREALTIME
  "$savro" "-a$address" 2> "$work/savro.err" &
  app=$!
  pids+=($app)
  title="Savro ($address)"
  shown=$(until_true window_shown "$title") || { echo "startup_time: no window" >&2; exit 1; }
  id=$(window_id "$title")
  until_true has_fetches "$start" 3 > /dev/null || { echo "startup_time: no third fetch" >&2; exit 1; }
  drawn=$(until_true frame_drawn "$id") || { echo "startup_time: no frame drawn" >&2; exit 1; }
  mapfile -t stamps < <(fetches_since "$start" | awk '{ print $1 }' | head -3)
  kill "$app"
  wait "$app" 2> /dev/null || true
  row=("$alone" "$(ms "$start" "${stamps[0]}")" "$(ms "$start" "${stamps[1]}")"
    "$(ms "$start" "$shown")" "$(ms "$start" "${stamps[2]}")" "$(ms "$start" "$drawn")")
  printf '%-4s %6s ms   %6s ms %6s ms %6s ms %6s ms %6s ms\n' "$run" "${row[@]}"
  results+=("${row[*]}")
done

printf '%s\n' "${results[@]}" | awk '
  { for (c = 1; c <= 6; c++) v[c, NR] = $c }
  END {
    n = NR
    for (c = 1; c <= 6; c++) {
      for (i = 1; i <= n; i++) s[i] = v[c, i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
      m[c] = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
    }
    printf "median %4d ms   %6d ms %6d ms %6d ms %6d ms %6d ms\n", m[1], m[2], m[3], m[4], m[5], m[6]
    printf "window: %+d ms beyond the start without a modem and the 1 s pause;", m[4] - m[1] - 1000
    printf " fetch 3: %+d ms beyond fetch 2 and the 1 s period; drawn: %+d ms after fetch 3\n", m[5] - m[3] - 1000, m[6] - m[5]
  }'
