# Sourced by the screenshot scripts: a virtual X display and a simulated modem of their own,
# both stopped when the script exits, with a scratch folder $work removed then.
#   start_xvfb [WxH]           exports DISPLAY (a screen of 1024x768 unless told)
#   start_modem BUILD OPTS...  sets $address to the modem's "127.0.0.1:PORT"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to fd 3.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_modem() {
  local build=$1
  shift
  coproc SIM { exec "$build/sim/savro-modem-sim" --listen 127.0.0.1:0 --quiet "$@"; }
  pids+=("$SIM_PID")
  local line=""
  if ! read -t 10 -r line <&"${SIM[0]}" || [[ "$line" != "listening on "* ]]; then
    echo "The simulated modem did not start: ${line:-no answer}" >&2
    exit 1
  fi
  address=${line#listening on }
}
