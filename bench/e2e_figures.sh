#!/usr/bin/env bash
# Figures of the real tindrel_app under Xvfb (not a test): the bridge round-trip time of a small
# call and the time from exec to the page's load event.
# Usage: bench/e2e_figures.sh [path/to/tindrel_app]
set -euo pipefail
cd "$(dirname "$0")/.."
app=$(realpath "${1:-build/app/src/desktop/gtk/tindrel_app}")
[[ -x "$app" ]] || { echo "no program at $app (run scripts/build --target tindrel_app)" >&2; exit 1; }

state=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 300); do
  if read -r -t 0.1 -u "$fd" display && [[ -n "$display" ]]; then break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
done
[[ -n "$display" ]] || { echo "Xvfb gave no display" >&2; exit 1; }
exec {fd}>&-

rc=0
DISPLAY=":$display" TINDREL_E2E_APP="$app" TINDREL_E2E_STATE="$state" NO_AT_BRIDGE=1 \
  setsid dbus-run-session -- node bench/e2e_figures.mjs &
pid=$!
wait "$pid" || rc=$?
kill -TERM -- "-$pid" 2>/dev/null || true
exit "$rc"
