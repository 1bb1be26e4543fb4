#!/usr/bin/env bash
# Figures of the whole system as a user feels it (not a test), each beside its floor measured in
# the same run: cold start (the floor draws in the program's own compositing mode), memory, the
# capture's CPU, hotkey -> extraction request, streamed delta -> the frame drawn into the window
# (XDamage), and one typewriter step at the end of a 30 KB answer. Runs like the end-to-end tests: a private
# loopback network, its own Xvfb, the fake provider on 127.0.0.1:443 over TLS.
# Usage: bench/system_figures.sh [path/to/tindrel_app]
#   (default: build-release/app/tindrel_app; the fake provider and
#   x11_test_client are taken from the same build tree). The floor window (with an inline script
#   as large as dist/'s entry script) is built into
#   build-bench/ (MINIMAL_WEBVIEW names another). Run counts: STARTUP_RUNS (7), HOTKEY_RUNS (10),
#   DELTAS (150), DELTA_SPACINGS (250,30: ms between deltas, a row each). FIGURES picks rows
#   (startup,capture,hotkey,delta,step-coding,step,diagrams; add "frames" for the frame rate while
#   an answer streams, with and without the window frame's glow and animations).
#   The capture row calls capture_fullscreen from the page over a busy screen (PAGE_CAPTURE_CALLS,
#   40) and reads the app process's CPU; its floor comes from bench/capture_bench (FloorOfPicture)
#   on the PNG the page got; FIGURES_CAPTURE_PERF=file records the app process with perf meanwhile.
#   FIGURES_PERF=file records the program's processes with perf over the hotkey presses, stamped
#   with the wall clock like the log (FIGURES_PERF_CALLS=dwarf for call stacks through libraries
#   without frame pointers). FIGURES_TRACE=1 prints each press with its request time and logged
#   stages, and the page's main-thread stalls in the second after one press.
#   STARTUP_VERSUS=path/to/other/tindrel_app alternates that build's cold starts with these (its
#   medians in the notes), to compare two builds under the same load.
#   FIGURES_MEMORY_LATER=1 reads the memory after the design answer again 10 s and 30 s later.
#   FIGURES_MEMORY_EACH=1 reads it after every design answer; =answers streams the answers alone,
#   without the theme switches and floors between them. FIGURES_MEMORY_DUMP=dir writes every
#   process's smaps there; FIGURES_MEMORY_HOLD=ms then holds the processes that long.
#   For a 2-core figure: taskset -c 0,1 bench/system_figures.sh. FIGURES_SCREEN=3840x2160 runs on a
#   screen of that size (default 1920x1080).
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:-build-release/app/tindrel_app}
if [[ -z "${MINIMAL_WEBVIEW:-}" ]]; then
  export MINIMAL_WEBVIEW=$PWD/build-bench/bench/minimal_webview
  # The static page's window is built beside it: the memory rows need it too. Built again when
  # its source changed (the floor must draw as the program does now).
  [[ -f build-bench/build.ninja ]] || cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench -j3 --target minimal_webview static_page_view >/dev/null
fi
export TINDREL_E2E_SCREEN=${FIGURES_SCREEN:-1920x1080}x24
exec tests/e2e/private-network tests/e2e/with-display "$app" node bench/system_figures.mjs
